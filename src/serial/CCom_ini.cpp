// CCom: the port's section of an INI file.
#include "CCom.h"

#include "CIni.h"

#include <cstring>

CCom::CCom(const char* pszFicIni, const char* pszSection)
    : m_Dcb{}, m_sPort("COM1"), m_pszFicIni(pszFicIni), m_pszSection(pszSection),
      m_eErrCom(ErrCom_Ok), m_hCom(INVALID_HANDLE_VALUE), m_cDebutTrame(0), m_cFinTrame(0),
      m_nLongueurTrame(0), m_bTrameDefinie(false) {
    Lecture_Ini(pszFicIni);
}

namespace {

// With no file name, "PORT" is read from the profile service's own default file (win.ini in the
// Windows folder); the other keys are read and every key is saved in that same file, so that
// saved settings read back.
const char* FileOrDefault(const char* pszFicIni) {
    return pszFicIni ? pszFicIni : "win.ini";
}

} // namespace

CCom::e_ErrCom CCom::Lecture_Ini(const char* pszFicIni) {
    CIni ini(FileOrDefault(pszFicIni));
    char port[MAX_PATH] = {};
    ini.Donne(port, "PORT", "ECHEC", m_pszSection, pszFicIni);
    // The default word itself counts as a missing key.
    const bool found = std::strcmp(port, "ECHEC") != 0;
    m_sPort = found ? port : "COM1";
    m_eErrCom = Ouvre();
    if (m_eErrCom != ErrCom_Ok)
        return m_eErrCom;
    GetCommState(m_hCom, &m_Dcb);
    if (found) {
        long baud = 0;
        int value = 0;
        unsigned long bits = 0;
        ini.Donne(&baud, "BAUD_RATE", 9600L, m_pszSection);
        m_Dcb.BaudRate = static_cast<DWORD>(baud);
        ini.Donne(&value, "BYTE_SIZE", 8, m_pszSection);
        m_Dcb.ByteSize = static_cast<BYTE>(value);
        ini.Donne(&value, "PARITY", 0, m_pszSection);
        m_Dcb.Parity = static_cast<BYTE>(value);
        m_Dcb.fParity = 1;
        ini.Donne(&value, "STOP_BITS", 0, m_pszSection);
        m_Dcb.StopBits = static_cast<BYTE>(value);
        ini.Donne(&bits, "OUTX", 0L, m_pszSection);
        m_Dcb.fOutX = bits & 1;
        ini.Donne(&bits, "INX", 0L, m_pszSection);
        m_Dcb.fInX = bits & 1;
        ini.Donne(&bits, "OUT_CTS_FLOW", 1L, m_pszSection);
        m_Dcb.fOutxCtsFlow = bits & 1;
        ini.Donne(&bits, "DTR_CONTROL", 0L, m_pszSection);
        m_Dcb.fDtrControl = bits & 3;
        ini.Donne(&bits, "RTS_CONTROL", 0L, m_pszSection);
        m_Dcb.fRtsControl = bits & 3;
    }
    Initialise(&m_Dcb);
    return m_eErrCom;
}

void CCom::Sauvegarde_Ini(const char* pszFicIni) {
    CIni ini(FileOrDefault(pszFicIni));
    ini.Affecte(static_cast<const char*>(m_sPort), "PORT", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.BaudRate), "BAUD_RATE", m_pszSection);
    ini.Affecte(static_cast<unsigned char>(m_Dcb.ByteSize), "BYTE_SIZE", m_pszSection);
    ini.Affecte(static_cast<unsigned char>(m_Dcb.Parity), "PARITY", m_pszSection);
    ini.Affecte(static_cast<unsigned char>(m_Dcb.StopBits), "STOP_BITS", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.fOutX), "OUTX", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.fInX), "INX", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.fOutxCtsFlow), "OUT_CTS_FLOW", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.fDtrControl), "DTR_CONTROL", m_pszSection);
    ini.Affecte(static_cast<int>(m_Dcb.fRtsControl), "RTS_CONTROL", m_pszSection);
}
