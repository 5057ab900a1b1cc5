#pragma once
// Framed part of an image in normalised coordinates (0 = left/top edge, 1 = right/bottom edge).
#include "framework/CObject.h"
#include "framework/Gdi.h"

enum e_Angle : int { Angle_90 = 90, Angle_180 = 180, Angle_270 = 270 };

class MARVANE_API CCadrage : public CObject {
public:
    CCadrage();
    CCadrage(const CCadrage& c);
    void operator=(const CCadrage& c);
    ~CCadrage() override;

    void CopyCadrage(const CCadrage& c);
    // Stores the edges unchecked; ratio = (right - left) / (bottom - top).
    void Affecte(double left, double top, double right, double bottom);
    void Donne(double& left, double& top, double& right, double& bottom) const;
    double Donne_Ratio() const { return m_dRatio; }

    bool Inflate(double d);
    bool Offset(double dx, double dy);
    void Rotation(e_Angle angle);
    void Inverse();
    void Miroir();
    void InflateMax();
    void CadrageMaximum(int nWidth, int nHeight, double dRatio);
    void Centre();
    // Maps the frame onto the pixel rectangle rc (products truncated toward zero).
    CRect DonneRect(const CRect& rc) const;

protected:
    double m_dLeft;
    double m_dTop;
    double m_dRight;
    double m_dBottom;
    double m_dRatio;
};
