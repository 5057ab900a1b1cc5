// CCom's INI section: reading it opens the port and applies it; saving writes the ten keys.
#include "CCom.h"
#include "pty_device.h"
#include "testing_support.h"
#include "win32/windows.h"

#include <string>

using namespace serial_test;
using marvane_test::ScopedEnv;
using marvane_test::TempDir;

namespace {

class Settings : public CCom {
public:
    using CCom::CCom;
    DCB& Dcb() { return m_Dcb; }
    HANDLE Handle() const { return m_hCom; }
    const char* Port() const { return m_sPort; }
    DCB Port_State() const {
        DCB d{};
        EXPECT_TRUE(GetCommState(m_hCom, &d));
        return d;
    }
};

class ComIni : public ::testing::Test {
protected:
    ComIni() : m_env("MARVANE_COM5", m_pty.path()), m_com1("MARVANE_COM1", m_pty.path()) {}

    // Puts the port in a known state before the object opens it.
    void Prime(DWORD baud) {
        HANDLE h = CreateFileA("COM5", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DCB d{};
        ASSERT_TRUE(GetCommState(h, &d));
        d.BaudRate = baud;
        d.fParity = 0;
        d.fOutxCtsFlow = 0;
        d.fRtsControl = RTS_CONTROL_ENABLE;
        ASSERT_TRUE(SetCommState(h, &d));
        CloseHandle(h);
    }

    Pty m_pty;
    ScopedEnv m_env, m_com1;
    TempDir m_dir;
};

} // namespace

TEST_F(ComIni, WithoutPortKeyOpensCom1WithItsOwnSettings) {
    Prime(2400);
    std::string ini = m_dir.Write("a.ini", "[COM]\nBAUD_RATE=19200\n");
    for (const char* text : {"[COM]\nBAUD_RATE=19200\n", "[COM]\nPORT=ECHEC\nBAUD_RATE=19200\n"}) {
        m_dir.Write("a.ini", text);
        Settings com(ini.c_str(), "COM");
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok) << text;
        EXPECT_STREQ(com.Port(), "COM1");
        EXPECT_EQ(com.Dcb().BaudRate, 2400u); // the key is not read
        EXPECT_EQ(com.Dcb().fParity, 0u);
        COMMTIMEOUTS t{};
        ASSERT_TRUE(GetCommTimeouts(com.Handle(), &t));
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);
    }
}

TEST_F(ComIni, PortKeyAloneGivesTheDefaults) {
    Prime(2400);
    std::string ini = m_dir.Write("b.ini", "[LINE]\nPORT=COM5\n");
    Settings com(ini.c_str(), "LINE");
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_STREQ(com.Port(), "COM5");
    DCB d = com.Port_State();
    EXPECT_EQ(d.BaudRate, 9600u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, 0);
    EXPECT_EQ(d.StopBits, 0);
    EXPECT_EQ(d.fOutX, 0u);
    EXPECT_EQ(d.fInX, 0u);
    EXPECT_EQ(d.fOutxCtsFlow, 1u);
    EXPECT_EQ(d.fDtrControl, 0u);
    EXPECT_EQ(d.fRtsControl, 0u);
    EXPECT_EQ(d.fParity, 1u);
}

TEST_F(ComIni, FlagValuesKeepOnlyTheirBits) {
    std::string ini = m_dir.Write(
        "c.ini", "[COM]\nPORT=COM5\nDTR_CONTROL=7\nOUTX=2\nINX=3\nRTS_CONTROL=5\nOUT_CTS_FLOW=0\n");
    Settings com(ini.c_str(), "COM");
    ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_EQ(com.Dcb().fDtrControl, 3u);
    EXPECT_EQ(com.Dcb().fOutX, 0u);
    EXPECT_EQ(com.Dcb().fInX, 1u);
    EXPECT_EQ(com.Dcb().fRtsControl, 1u);
    EXPECT_EQ(com.Dcb().fOutxCtsFlow, 0u);
}

TEST_F(ComIni, SavedSectionReadsBackTheSameSettings) {
    DCB dcb{};
    ASSERT_TRUE(
        BuildCommDCBA("baud=57600 parity=o data=8 stop=2 xon=on octs=off dtr=hs rts=on", &dcb));
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    std::string ini = m_dir / "saved.ini";
    {
        Settings com("COM5", &dcb);
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
        com.Sauvegarde_Ini(ini.c_str());
    }
    std::string text = marvane_test::ReadFile(ini);
    size_t at = 0;
    for (const char* key :
         {"PORT=COM5", "BAUD_RATE=57600", "BYTE_SIZE=8", "PARITY=1", "STOP_BITS=2", "OUTX=1",
          "INX=1", "OUT_CTS_FLOW=0", "DTR_CONTROL=2", "RTS_CONTROL=1"}) {
        size_t p = text.find(key, at);
        ASSERT_NE(p, std::string::npos) << key << " in order in\n" << text;
        at = p;
    }
    EXPECT_NE(text.find("[COM]"), std::string::npos);

    Settings back(ini.c_str(), "COM");
    ASSERT_EQ(back.Donne_ErrCom(), CCom::ErrCom_Ok);
    DCB d = back.Port_State();
    EXPECT_EQ(d.BaudRate, 57600u);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, ODDPARITY);
    EXPECT_EQ(d.StopBits, TWOSTOPBITS);
    EXPECT_EQ(d.fOutX, 1u);
    EXPECT_EQ(d.fInX, 1u);
    EXPECT_EQ(d.fOutxCtsFlow, 0u);
    EXPECT_EQ(d.fDtrControl, static_cast<DWORD>(DTR_CONTROL_HANDSHAKE));
    EXPECT_EQ(d.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
}

// With no file name, saving writes where reading reads, so the settings come back.
TEST_F(ComIni, NoFileNameSavesWhereItReads) {
    ScopedEnv windows("MARVANE_WINDOWS_DIR", m_dir.path());
    DCB dcb{};
    ASSERT_TRUE(BuildCommDCBA("baud=38400 parity=e data=7 stop=1", &dcb));
    {
        Settings com("COM5", &dcb);
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok);
        com.Sauvegarde_Ini(nullptr);
    }
    EXPECT_NE(marvane_test::ReadFile(m_dir / "win.ini").find("PORT=COM5"), std::string::npos);
    Settings back(nullptr, "COM");
    ASSERT_EQ(back.Donne_ErrCom(), CCom::ErrCom_Ok);
    EXPECT_STREQ(back.Port(), "COM5");
    EXPECT_EQ(back.Dcb().BaudRate, 38400u);
    EXPECT_EQ(back.Dcb().ByteSize, 7);
    EXPECT_EQ(back.Dcb().Parity, EVENPARITY);
}

TEST_F(ComIni, MissingPortAndValuesOutOfRange) {
    std::string ini = m_dir.Write("d.ini", "[COM]\nPORT=/nonexistent/tty\nBAUD_RATE=4800\n");
    Settings none(ini.c_str(), "COM");
    EXPECT_EQ(none.Donne_ErrCom(), CCom::ErrCom_Ouverture);
    EXPECT_EQ(none.Dcb().BaudRate, 0u); // not read

    Prime(2400);
    struct Case {
        const char* text;
    } cases[] = {
        {"[COM]\nPORT=COM5\nBYTE_SIZE=300\n"},
        {"[COM]\nPORT=COM5\nBAUD_RATE=-5\n"},
        {"[COM]\nPORT=COM5\nPARITY=9\n"},
        {"[COM]\nPORT=COM5\nSTOP_BITS=260\n"},
    };
    for (const Case& c : cases) {
        m_dir.Write("e.ini", c.text);
        std::string e = m_dir / "e.ini";
        Settings com(e.c_str(), "COM");
        ASSERT_EQ(com.Donne_ErrCom(), CCom::ErrCom_Ok) << c.text;
        DCB d = com.Port_State(); // refused as a whole: the port keeps what it had
        EXPECT_EQ(d.BaudRate, 2400u) << c.text;
        EXPECT_EQ(d.ByteSize, 8) << c.text;
    }
}
