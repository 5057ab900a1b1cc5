// BuildCommDCBA: line settings from a device-control text, in the mode-command forms
// "[COMn[:]] baud[,parity[,data[,stop[,x|p]]]]" and "baud=b parity=p data=d stop=s key=value...".
#include "win32/errors.h"
#include "win32/serial.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Number(const std::string& s, DWORD& v) {
    if (s.empty() || s.size() > 9)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    v = static_cast<DWORD>(std::strtoul(s.c_str(), nullptr, 10));
    return true;
}

// Two-digit abbreviations of the mode command; other numbers are the rate itself.
DWORD Baud(DWORD v) {
    switch (v) {
    case 11:
        return 110;
    case 15:
        return 150;
    case 30:
        return 300;
    case 60:
        return 600;
    case 12:
        return 1200;
    case 24:
        return 2400;
    case 48:
        return 4800;
    case 96:
        return 9600;
    case 19:
        return 19200;
    default:
        return v;
    }
}

bool Parity(const std::string& s, BYTE& p) {
    static const char kLetters[] = "noems";
    if (s.size() != 1 || !std::strchr(kLetters, s[0]))
        return false;
    p = static_cast<BYTE>(std::strchr(kLetters, s[0]) - kLetters);
    return true;
}

bool Stop(const std::string& s, BYTE& stop) {
    if (s == "1")
        stop = ONESTOPBIT;
    else if (s == "1.5")
        stop = ONE5STOPBITS;
    else if (s == "2")
        stop = TWOSTOPBITS;
    else
        return false;
    return true;
}

bool OnOff(const std::string& s, DWORD& bit) {
    if (s == "on")
        bit = 1;
    else if (s == "off")
        bit = 0;
    else
        return false;
    return true;
}

std::vector<std::string> Split(const std::string& s, const char* seps) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (std::strchr(seps, c)) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool OldForm(const std::string& text, DCB& d) {
    std::vector<std::string> f = Split(text, ",");
    if (f.size() > 5)
        return false;
    for (std::string& s : f)
        s = Trim(s);
    DWORD v;
    if (!Number(f[0], v) || v == 0)
        return false;
    d.BaudRate = Baud(v);
    if (f.size() > 1 && !f[1].empty() && !Parity(f[1], d.Parity))
        return false;
    if (f.size() > 2 && !f[2].empty()) {
        if (!Number(f[2], v) || v < 5 || v > 8)
            return false;
        d.ByteSize = static_cast<BYTE>(v);
    }
    if (f.size() > 3 && !f[3].empty() && !Stop(f[3], d.StopBits))
        return false;
    d.fInX = d.fOutX = 0;
    d.fOutxCtsFlow = d.fOutxDsrFlow = 0;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    if (f.size() > 4 && !f[4].empty()) {
        if (f[4] == "x") {
            d.fInX = d.fOutX = 1;
        } else if (f[4] == "p") {
            d.fOutxCtsFlow = d.fOutxDsrFlow = 1;
            d.fDtrControl = DTR_CONTROL_HANDSHAKE;
            d.fRtsControl = RTS_CONTROL_HANDSHAKE;
        } else {
            return false;
        }
    }
    return true;
}

bool NewForm(const std::string& text, DCB& d) {
    d.fInX = d.fOutX = 0;
    d.fOutxCtsFlow = d.fOutxDsrFlow = 0;
    for (std::string item : Split(text, " \t")) {
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return false;
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        DWORD v, bit;
        if (key == "baud") {
            if (!Number(value, v) || v == 0)
                return false;
            d.BaudRate = Baud(v);
        } else if (key == "parity") {
            if (!Parity(value, d.Parity))
                return false;
        } else if (key == "data") {
            if (!Number(value, v) || v < 5 || v > 8)
                return false;
            d.ByteSize = static_cast<BYTE>(v);
        } else if (key == "stop") {
            if (!Stop(value, d.StopBits))
                return false;
        } else if (key == "xon") {
            if (!OnOff(value, bit))
                return false;
            d.fInX = d.fOutX = bit;
        } else if (key == "odsr") {
            if (!OnOff(value, bit))
                return false;
            d.fOutxDsrFlow = bit;
        } else if (key == "octs") {
            if (!OnOff(value, bit))
                return false;
            d.fOutxCtsFlow = bit;
        } else if (key == "idsr") {
            if (!OnOff(value, bit))
                return false;
            d.fDsrSensitivity = bit;
        } else if (key == "to") {
            if (!OnOff(value, bit))
                return false;
        } else if (key == "dtr") {
            if (value == "hs")
                d.fDtrControl = DTR_CONTROL_HANDSHAKE;
            else if (OnOff(value, bit))
                d.fDtrControl = bit ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
            else
                return false;
        } else if (key == "rts") {
            if (value == "hs")
                d.fRtsControl = RTS_CONTROL_HANDSHAKE;
            else if (value == "tg")
                d.fRtsControl = RTS_CONTROL_TOGGLE;
            else if (OnOff(value, bit))
                d.fRtsControl = bit ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
            else
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" BOOL WINAPI BuildCommDCBA(LPCSTR lpDef, LPDCB lpDCB) {
    if (!lpDef || !lpDCB) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string text = Trim(Lower(lpDef));
    // An optional leading port name: "com1:" or "com1 ".
    if (text.compare(0, 3, "com") == 0) {
        size_t i = 3;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > 3 && (i == text.size() || text[i] == ':' || text[i] == ' ')) {
            if (i < text.size() && text[i] == ':')
                ++i;
            text = Trim(text.substr(i));
        }
    }
    DCB d = *lpDCB;
    bool ok = !text.empty() &&
              (text.find('=') != std::string::npos ? NewForm(text, d) : OldForm(text, d));
    if (!ok) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // 110 baud takes two stop bits unless told otherwise.
    if (d.BaudRate == 110 && text.find("stop") == std::string::npos &&
        std::count(text.begin(), text.end(), ',') < 3)
        d.StopBits = TWOSTOPBITS;
    d.DCBlength = sizeof(DCB);
    d.fBinary = 1;
    *lpDCB = d;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
