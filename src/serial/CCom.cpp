// CCom: opening, line settings, copies sharing the port, and the INI section.
#include "CCom.h"

#include "serial/com_handles.h"
#include "win32/windows.h"

#include <cstring>

CCom::CCom(const char* pszPort, unsigned long lBaudRate, unsigned char cByteSize,
           unsigned char cParity, unsigned char cStopBits)
    : m_Dcb{}, m_sPort(pszPort ? pszPort : ""), m_pszFicIni(nullptr), m_pszSection("COM"),
      m_eErrCom(ErrCom_Ok), m_hCom(INVALID_HANDLE_VALUE), m_cDebutTrame(0), m_cFinTrame(0),
      m_nLongueurTrame(0), m_bTrameDefinie(false) {
    m_eErrCom = Ouvre();
    if (m_eErrCom != ErrCom_Ok)
        return;
    GetCommState(m_hCom, &m_Dcb);
    m_Dcb.BaudRate = static_cast<DWORD>(lBaudRate);
    m_Dcb.ByteSize = cByteSize;
    m_Dcb.Parity = cParity;
    m_Dcb.StopBits = cStopBits;
    Initialise(nullptr);
}

CCom::CCom(const char* pszPort, DCB* pDcb)
    : m_Dcb{}, m_sPort(pszPort ? pszPort : ""), m_pszFicIni(nullptr), m_pszSection("COM"),
      m_eErrCom(ErrCom_Ok), m_hCom(INVALID_HANDLE_VALUE), m_cDebutTrame(0), m_cFinTrame(0),
      m_nLongueurTrame(0), m_bTrameDefinie(false) {
    m_eErrCom = Ouvre();
    if (m_eErrCom == ErrCom_Ok)
        Initialise(pDcb);
}

CCom::CCom(const CCom& o)
    : m_Dcb(o.m_Dcb), m_sPort(o.m_sPort), m_pszFicIni(o.m_pszFicIni), m_pszSection(o.m_pszSection),
      m_eErrCom(o.m_eErrCom), m_hCom(o.m_hCom), m_cDebutTrame(o.m_cDebutTrame),
      m_cFinTrame(o.m_cFinTrame), m_nLongueurTrame(o.m_nLongueurTrame),
      m_bTrameDefinie(o.m_bTrameDefinie) {
    marvane::com::Retain(m_hCom);
}

CCom& CCom::operator=(const CCom& o) {
    if (this == &o)
        return *this;
    if (m_hCom != o.m_hCom) {
        marvane::com::Retain(o.m_hCom);
        marvane::com::Release(m_hCom);
    }
    m_Dcb = o.m_Dcb;
    m_sPort = o.m_sPort;
    m_pszFicIni = o.m_pszFicIni;
    m_pszSection = o.m_pszSection;
    m_eErrCom = o.m_eErrCom;
    m_hCom = o.m_hCom;
    m_cDebutTrame = o.m_cDebutTrame;
    m_cFinTrame = o.m_cFinTrame;
    m_nLongueurTrame = o.m_nLongueurTrame;
    m_bTrameDefinie = o.m_bTrameDefinie;
    return *this;
}

CCom::~CCom() {
    marvane::com::Release(m_hCom);
}

CCom::e_ErrCom CCom::Ouvre() {
    m_eErrCom = ErrCom_Ok;
    // An object that already holds a port gives up its share before opening again, so that
    // reopening the same device succeeds unless a copy still holds it.
    if (m_hCom != INVALID_HANDLE_VALUE) {
        marvane::com::Release(m_hCom);
        m_hCom = INVALID_HANDLE_VALUE;
    }
    m_hCom = CreateFileA(m_sPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING, nullptr);
    if (m_hCom == INVALID_HANDLE_VALUE)
        m_eErrCom = ErrCom_Ouverture;
    else
        marvane::com::Adopt(m_hCom);
    return m_eErrCom;
}

void CCom::Initialise(DCB* pDcb) {
    if (pDcb == nullptr) {
        SetCommState(m_hCom, &m_Dcb);
    } else if (SetCommState(m_hCom, pDcb)) {
        m_Dcb = *pDcb;
    }
    COMMTIMEOUTS t{};
    GetCommTimeouts(m_hCom, &t);
    t.WriteTotalTimeoutMultiplier = 100;
    t.WriteTotalTimeoutConstant = 1000;
    SetCommTimeouts(m_hCom, &t);
    PurgeComm(m_hCom, PURGE_RXCLEAR | PURGE_TXCLEAR);
}

void CCom::SetTimeOuts(unsigned long ReadIntervalTimeout, unsigned long ReadTotalTimeoutMultiplier,
                       unsigned long ReadTotalTimeoutConstant,
                       unsigned long WriteTotalTimeoutMultiplier,
                       unsigned long WriteTotalTimeoutConstant) {
    COMMTIMEOUTS t{};
    GetCommTimeouts(m_hCom, &t);
    t.ReadIntervalTimeout = static_cast<DWORD>(ReadIntervalTimeout);
    t.ReadTotalTimeoutMultiplier = static_cast<DWORD>(ReadTotalTimeoutMultiplier);
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(ReadTotalTimeoutConstant);
    t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(WriteTotalTimeoutMultiplier);
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(WriteTotalTimeoutConstant);
    SetCommTimeouts(m_hCom, &t);
}

CCom::e_ErrCom CCom::Donne_ErrCom() {
    return m_eErrCom;
}

void CCom::Ajoute(char*, int, e_Flux) {}
