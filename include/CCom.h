#pragma once
// CCom: a serial port opened for exclusive use, its line settings, their INI section, and the
// exchange of blocks and marked frames with the device on the line.
#include "framework/CString.h"
#include "win32/export.h"
#include "win32/serial.h"
#include "win32/types.h"

class MARVANE_API CCom {
public:
    // Outcome of the last operation that records one.
    enum e_ErrCom {
        ErrCom_Ok = 0,
        ErrCom_Ouverture = 1,
        ErrCom_TimeOut = 4,
        ErrCom_Emission = 5,
        ErrCom_Reception = 6,
        ErrCom_Trame = 7
    };
    // Direction of the data passed to Ajoute.
    enum e_Flux { Flux_Reception = 0, Flux_Emission = 1 };

    // Opens the port and applies the four line settings over the port's own.
    CCom(const char* pszPort, unsigned long lBaudRate, unsigned char cByteSize,
         unsigned char cParity, unsigned char cStopBits);
    // Opens the port and applies the given settings (not null).
    CCom(const char* pszPort, DCB* pDcb);
    // Reads the port and its settings from a section of an INI file and opens the port. The
    // object keeps both pointers: the texts must outlive it.
    CCom(const char* pszFicIni, const char* pszSection);
    // Copies share the open port; the last of them to go closes it.
    CCom(const CCom& other);
    CCom& operator=(const CCom& other);
    virtual ~CCom();

    e_ErrCom Ouvre();
    void Initialise(DCB* pDcb);
    void SetTimeOuts(unsigned long ReadIntervalTimeout, unsigned long ReadTotalTimeoutMultiplier,
                     unsigned long ReadTotalTimeoutConstant,
                     unsigned long WriteTotalTimeoutMultiplier,
                     unsigned long WriteTotalTimeoutConstant);
    // The INI section: "PORT", "BAUD_RATE", "BYTE_SIZE", "PARITY", "STOP_BITS", "OUTX", "INX",
    // "OUT_CTS_FLOW", "DTR_CONTROL", "RTS_CONTROL".
    e_ErrCom Lecture_Ini(const char* pszFicIni);
    void Sauvegarde_Ini(const char* pszFicIni);
    void DoModal(HWND hParent, bool bSauvegarde);
    void DoModal(class CWnd* pParent, bool bSauvegarde);
    e_ErrCom Donne_ErrCom();

    // Exchange.
    e_ErrCom Emission(const void* pData, unsigned int nLength);
    e_ErrCom Reception(void* pBuffer, unsigned int nCapacity, unsigned int* pnRead, bool bFlag);
    e_ErrCom EmissionReception(void* pRequest, unsigned int nRequestLength, void* pReply,
                               unsigned int nReplyCapacity, unsigned int* pnReplyLength,
                               unsigned long lTimeOut);

    // Marked frames.
    void DefinitionTrame(char cDebut, char cFin, int nLongueur);
    bool FabriqueTrame(void* pBuffer, unsigned int* pnLength, unsigned int nCapacity);
    bool DetecteTrame(void* pBuffer, int* pnCount);
    e_ErrCom EmissionTrameReperee(void* pBuffer, unsigned int* pnLength, unsigned int nCapacity);
    e_ErrCom ReceptionTrameReperee(void* pBuffer, unsigned int nCapacity, unsigned int* pnReceived,
                                   unsigned long lTimeOut);
    e_ErrCom EmissionReceptionTramesReperees(void* pRequest, unsigned int* pnLength,
                                             unsigned int nRequestCapacity, void* pReply,
                                             unsigned int nReplyCapacity, unsigned int* pnReceived,
                                             unsigned long lTimeOut);

    // Traffic hook: every block sent and every reception completed in time; does nothing here.
    virtual void Ajoute(char* pData, int nLength, e_Flux eFlux);

protected:
    DCB m_Dcb;
    CString m_sPort;
    const char* m_pszFicIni;
    const char* m_pszSection;
    e_ErrCom m_eErrCom;
    HANDLE m_hCom;
    char m_cDebutTrame;
    char m_cFinTrame;
    int m_nLongueurTrame;
    bool m_bTrameDefinie;
};
