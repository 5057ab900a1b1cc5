#pragma once
// Font object created from a height, a weight and a face, or from a text description such as
// "H=16,FW=700,FN=Courier New". Every creation starts from the process-wide default description.
#include "framework/Gdi.h"

class MARVANE_API CFonte : public CFont {
public:
    CFonte();
    ~CFonte() override;

    // Both return true when the object holds a font; an object that already holds one keeps it.
    bool Cree(int nHeight, int nWeight, const char* szFaceName);
    // The description may be a string-resource identifier (MAKEINTRESOURCE) of the current
    // resource module; null creates the default font.
    bool Cree(const char* szDescription);

    // Applies a description to the default, so that later creations start from it.
    static void Affecte_Defaut(const char* szDescription);

    // Shared by all threads without a lock: set it up before fonts are created.
    static LOGFONTA m_sLogFontDefaut;

protected:
    // Overwrites the fields that the description names ("H", "FW", "CS", "FN"); always true.
    static bool Parse(const char* szDescription, LOGFONTA& lf);

private:
    bool Realise(const LOGFONTA& lf);
};
