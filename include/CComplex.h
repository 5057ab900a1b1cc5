#pragma once
// Single-precision complex number; every part of a result is rounded to float when stored.
#include "win32/export.h"

class MARVANE_API CComplex {
public:
    CComplex() : m_fReal(0.0f), m_fIma(0.0f) {}
    CComplex(float fReal, float fIma) : m_fReal(fReal), m_fIma(fIma) {}
    CComplex(const CComplex& c) : m_fReal(c.m_fReal), m_fIma(c.m_fIma) {}
    virtual ~CComplex();

    float GetReal() const { return m_fReal; }
    float GetIma() const { return m_fIma; }
    void SetReal(float f) { m_fReal = f; }
    void SetIma(float f) { m_fIma = f; }

    CComplex Conjugue() const;
    float GetMagnitude() const;
    // False when both parts are exactly zero (true means "not zero").
    bool Test_zero() const;
    // Prints "re + imj " to standard output, one decimal each, no line feed.
    void Display() const;

    static CComplex ComplexExp(CComplex z);

    CComplex operator+(CComplex b) const;
    CComplex operator-(CComplex b) const;
    CComplex operator*(CComplex b) const;
    CComplex operator/(CComplex b) const;
    CComplex operator+(float x) const;
    CComplex operator-(float x) const;
    CComplex operator*(float x) const;
    CComplex operator/(float x) const;

    bool operator==(CComplex b) const;
    bool operator!=(CComplex b) const;

    void operator=(CComplex b);
    void operator+=(CComplex b);
    void operator-=(CComplex b);
    void operator*=(CComplex b);
    void operator/=(CComplex b);
    void operator+=(float x);
    void operator-=(float x);
    void operator*=(float x);
    void operator/=(float x);

private:
    float m_fReal;
    float m_fIma;
};
