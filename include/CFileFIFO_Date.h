#pragma once
// A bounded text file whose lines begin with a date: date text, date separator, text.
#include "CFileFIFO.h"
#include "framework/COleDateTime.h"
#include "framework/CString.h"

class MARVANE_API CFileFIFO_Date : public CFileFIFO {
public:
    // The date format is in strftime notation (in the "C" locale); null texts count as empty.
    CFileFIFO_Date(const char* pszFichier, int nNbLignesMax, const char* pszFormatDate,
                   const char* pszSeparateurDate, char* pszSeparateur);
    ~CFileFIFO_Date() override;

    // Adds the dated line; a null date stamps the current local time, to the second. A date
    // whose status is null gives an empty date text, an invalid one "Invalid DateTime".
    bool Ajoute(const char* pszTexte, COleDateTime* pDate = nullptr);

protected:
    CString m_sFormatDate;
    CString m_sSeparateurDate;
};
