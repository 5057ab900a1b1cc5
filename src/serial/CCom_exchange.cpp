// CCom exchange: blocks, byte-by-byte reception with deadlines, and marked frames.
#include "CCom.h"

#include "win32/windows.h"

#include <algorithm>
#include <cstring>

namespace {

// Milliseconds since start on the 32-bit tick count; exact across its wrap.
DWORD Elapsed(DWORD start) {
    return GetTickCount() - start;
}

// Whether a receive loop stops for its deadline: once the tick is past it (so that a deadline
// that ends the wait is always reported as one), after exactly one pass for a time-out of 0.
bool LoopExpired(DWORD start, DWORD limit) {
    return limit == 0 || Elapsed(start) > limit;
}

// Progress of a frame search over a buffer that only grows at its end: the start character's
// index once found, and the first index not yet examined. Searching again after more bytes
// arrived gives what a search from scratch gives.
struct FrameCursor {
    int start = -1;
    int next = 0;
};

bool FindFrame(const char* p, int count, char debut, char fin, int longueur, FrameCursor& c,
               int& from, int& length) {
    if (longueur != 0 && (longueur < 0 || count < longueur))
        return false;
    if (count <= 0)
        return false;
    if (c.start < 0) {
        const void* hit = c.next < count ? std::memchr(p + c.next, debut, count - c.next) : nullptr;
        if (!hit) {
            c.next = count;
            return false;
        }
        c.start = static_cast<int>(static_cast<const char*>(hit) - p);
        c.next = c.start + 1;
    }
    from = c.start;
    if (longueur > 0) {
        if (count - from < longueur)
            return false;
        length = longueur;
        return true;
    }
    const void* hit = c.next < count ? std::memchr(p + c.next, fin, count - c.next) : nullptr;
    if (!hit) {
        c.next = count;
        return false;
    }
    length = static_cast<int>(static_cast<const char*>(hit) - p) - from + 1;
    return true;
}

// Waits in the kernel until a byte waits in the port or the receive loop's deadline has passed
// (the tick strictly past start + limit). A port that cannot wait ends the wait at once: the
// next pass finds out why.
void WaitForByte(HANDLE port, DWORD start, DWORD limit) {
    const DWORD elapsed = Elapsed(start);
    if (elapsed > limit)
        return;
    DWORD events = 0;
    const DWORD left = limit - elapsed;
    const DWORD wait = left >= MAXDWORD - 1 ? MAXDWORD - 1 : left + 1;
    MarvaneWaitCommEvent(port, EV_RXCHAR, &events, wait);
}

// One pass of a receive loop: what Reception does, but taking up to most of the waiting bytes
// at once (at least one), ending after the first byte stop (-1: none). The loops bound most so
// that they take no byte that passes of one byte each would have left in the port.
CCom::e_ErrCom TakeWaiting(HANDLE port, char* buffer, unsigned int capacity, unsigned int most,
                           int stop, unsigned int* read) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(port, &errors, &stat)) {
        *read = 0;
        return CCom::ErrCom_Reception;
    }
    if (capacity == 0 || stat.cbInQue == 0)
        return CCom::ErrCom_Ok;
    DWORD got = 0;
    const DWORD n = std::min<DWORD>({stat.cbInQue, capacity, std::max(most, 1u)});
    if (!MarvaneReadCommWaiting(port, buffer, n, stop, &got))
        return CCom::ErrCom_Reception;
    *read = got;
    return CCom::ErrCom_Ok;
}

} // namespace

CCom::e_ErrCom CCom::Emission(const void* pData, unsigned int nLength) {
    m_eErrCom = ErrCom_Ok;
    DWORD written = 0;
    // A write that the write time-out cuts short has not sent the block: it fails.
    if (!WriteFile(m_hCom, pData, nLength, &written, nullptr) || written != nLength) {
        m_eErrCom = ErrCom_Emission;
        return m_eErrCom;
    }
    Ajoute(static_cast<char*>(const_cast<void*>(pData)), static_cast<int>(nLength), Flux_Emission);
    return m_eErrCom;
}

CCom::e_ErrCom CCom::Reception(void* pBuffer, unsigned int nCapacity, unsigned int* pnRead, bool) {
    m_eErrCom = ErrCom_Ok;
    DWORD errors = 0;
    COMSTAT stat{};
    // A port that cannot be asked (not open, hung up, removed) has failed: waiting on it for
    // bytes that can never come would only run out the caller's deadline.
    if (!ClearCommError(m_hCom, &errors, &stat)) {
        *pnRead = 0;
        m_eErrCom = ErrCom_Reception;
        return m_eErrCom;
    }
    const DWORD waiting = stat.cbInQue;
    if (nCapacity != 0 && waiting > 0) {
        if (!ReadFile(m_hCom, pBuffer, 1, pnRead, nullptr))
            m_eErrCom = ErrCom_Reception;
    }
    return m_eErrCom;
}

CCom::e_ErrCom CCom::EmissionReception(void* pRequest, unsigned int nRequestLength, void* pReply,
                                       unsigned int nReplyCapacity, unsigned int* pnReplyLength,
                                       unsigned long lTimeOut) {
    const unsigned int expected = *pnReplyLength;
    m_eErrCom = Emission(pRequest, nRequestLength);
    if (m_eErrCom != ErrCom_Ok) {
        *pnReplyLength = 0;
        return m_eErrCom;
    }
    const DWORD limit = static_cast<DWORD>(lTimeOut);
    const DWORD start = GetTickCount();
    char* reply = static_cast<char*>(pReply);
    unsigned int count = 0;
    for (;;) {
        unsigned int n = 0;
        const unsigned int room = nReplyCapacity - count;
        m_eErrCom = TakeWaiting(m_hCom, reply + count, room,
                                expected != 0 ? std::min(expected - count, room) : room, -1, &n);
        if (m_eErrCom != ErrCom_Ok)
            break;
        count += n;
        if (expected != 0 && count >= expected)
            break;
        if (LoopExpired(start, limit))
            break;
        if (count >= nReplyCapacity)
            break;
        if (n == 0)
            WaitForByte(m_hCom, start, limit);
    }
    *pnReplyLength = count;
    // A failed read keeps its own error, however long it took.
    if (m_eErrCom == ErrCom_Ok && Elapsed(start) > limit) {
        m_eErrCom = ErrCom_TimeOut;
        return m_eErrCom;
    }
    Ajoute(reply, static_cast<int>(count), Flux_Reception);
    return m_eErrCom;
}

void CCom::DefinitionTrame(char cDebut, char cFin, int nLongueur) {
    m_cDebutTrame = cDebut;
    m_cFinTrame = cFin;
    m_nLongueurTrame = nLongueur;
    m_bTrameDefinie = true;
}

bool CCom::FabriqueTrame(void* pBuffer, unsigned int* pnLength, unsigned int nCapacity) {
    if (!m_bTrameDefinie)
        return false;
    // The frame and at least one more byte must fit (computed wide: no wrap for huge lengths).
    if (static_cast<unsigned long long>(*pnLength) + 2 >= nCapacity)
        return false;
    char* p = static_cast<char*>(pBuffer);
    std::memmove(p + 1, p, *pnLength);
    p[0] = m_cDebutTrame;
    p[*pnLength + 1] = m_cFinTrame;
    *pnLength += 2;
    return true;
}

bool CCom::DetecteTrame(void* pBuffer, int* pnCount) {
    char* p = static_cast<char*>(pBuffer);
    FrameCursor cursor;
    int from = 0, length = 0;
    if (!FindFrame(p, *pnCount, m_cDebutTrame, m_cFinTrame, m_nLongueurTrame, cursor, from, length))
        return false;
    // Byte for byte: NUL bytes inside the frame stay as they are.
    std::memmove(p, p + from, static_cast<size_t>(length));
    *pnCount = length;
    return true;
}

CCom::e_ErrCom CCom::EmissionTrameReperee(void* pBuffer, unsigned int* pnLength,
                                          unsigned int nCapacity) {
    m_eErrCom = ErrCom_Ok;
    if (!FabriqueTrame(pBuffer, pnLength, nCapacity)) {
        m_eErrCom = ErrCom_Trame;
        return m_eErrCom;
    }
    m_eErrCom = Emission(pBuffer, *pnLength);
    return m_eErrCom;
}

CCom::e_ErrCom CCom::ReceptionTrameReperee(void* pBuffer, unsigned int nCapacity,
                                           unsigned int* pnReceived, unsigned long lTimeOut) {
    if (!m_bTrameDefinie)
        return ErrCom_Trame;
    const DWORD limit = static_cast<DWORD>(lTimeOut);
    const DWORD start = GetTickCount();
    char* p = static_cast<char*>(pBuffer);
    unsigned int count = 0;
    bool found = false;
    FrameCursor cursor;
    for (;;) {
        unsigned int n = 0;
        // Bytes that a pass of one byte each would take before the frame can be complete: up
        // to the end character, or up to the fixed length from the start character (or from
        // here while none is found).
        unsigned int most = nCapacity - count;
        int stop = -1;
        if (m_nLongueurTrame == 0)
            stop = static_cast<unsigned char>(m_cFinTrame);
        else if (m_nLongueurTrame > 0) {
            // The search skips buffers shorter than the length: look for the start here.
            const void* hit = std::memchr(p, m_cDebutTrame, count);
            const long long from = hit ? static_cast<const char*>(hit) - p : count;
            const long long need = from + m_nLongueurTrame - count;
            most = static_cast<unsigned int>(std::clamp<long long>(need, 1, most));
        }
        m_eErrCom = TakeWaiting(m_hCom, p + count, nCapacity - count, most, stop, &n);
        const bool ok = m_eErrCom == ErrCom_Ok;
        if (ok) {
            count += n;
            int from = 0, length = 0;
            if (FindFrame(p, static_cast<int>(count), m_cDebutTrame, m_cFinTrame, m_nLongueurTrame,
                          cursor, from, length)) {
                std::memmove(p, p + from, static_cast<size_t>(length));
                count = static_cast<unsigned int>(length);
                found = true;
            }
        }
        if (!ok || count >= nCapacity || LoopExpired(start, limit) || found)
            break;
        if (n == 0)
            WaitForByte(m_hCom, start, limit);
    }
    *pnReceived = count;
    if (m_eErrCom == ErrCom_Ok && Elapsed(start) > limit)
        m_eErrCom = ErrCom_TimeOut;
    else
        Ajoute(p, static_cast<int>(count), Flux_Reception);
    return m_eErrCom;
}

CCom::e_ErrCom CCom::EmissionReceptionTramesReperees(void* pRequest, unsigned int* pnLength,
                                                     unsigned int nRequestCapacity, void* pReply,
                                                     unsigned int nReplyCapacity,
                                                     unsigned int* pnReceived,
                                                     unsigned long lTimeOut) {
    m_eErrCom = ErrCom_Ok;
    m_eErrCom = EmissionTrameReperee(pRequest, pnLength, nRequestCapacity);
    if (m_eErrCom == ErrCom_Ok)
        m_eErrCom = ReceptionTrameReperee(pReply, nReplyCapacity, pnReceived, lTimeOut);
    return m_eErrCom;
}
