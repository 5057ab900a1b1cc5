// Single-precision complex arithmetic: each part is computed from float operands and rounded to
// float when stored.
#include "CComplex.h"

#include <cmath>
#include <cstdio>

// Every product is rounded on its own: no fused multiply-add, whatever the target.
#if defined(__FMA__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

CComplex::~CComplex() = default;

CComplex CComplex::Conjugue() const {
    return CComplex(m_fReal, m_fIma * -1.0f);
}

// The product with the conjugate carries re² + im² in its real part, formed in float; only the
// root is taken in double. For 3 + 4j that is 25, giving 5.
float CComplex::GetMagnitude() const {
    CComplex p = *this * Conjugue();
    return static_cast<float>(std::sqrt(static_cast<double>(p.m_fReal)));
}

// True when either part is non-zero, false for 0 + 0j; -0.0 compares equal to zero, and a NaN part
// gives true.
bool CComplex::Test_zero() const {
    return !(m_fReal == 0.0f && m_fIma == 0.0f);
}

void CComplex::Display() const {
    std::printf("%.1f + %.1fj ", static_cast<double>(m_fReal), static_cast<double>(m_fIma));
}

// e^(a + jb) is e^a times (cos b + j sin b); sine, cosine and exponential are each rounded to
// float before the scaling.
CComplex CComplex::ComplexExp(CComplex z) {
    float s = static_cast<float>(std::sin(static_cast<double>(z.m_fIma)));
    float c = static_cast<float>(std::cos(static_cast<double>(z.m_fIma)));
    float e = static_cast<float>(std::exp(static_cast<double>(z.m_fReal)));
    return CComplex(c, s) * e;
}

CComplex CComplex::operator+(CComplex b) const {
    return CComplex(m_fReal + b.m_fReal, m_fIma + b.m_fIma);
}

CComplex CComplex::operator-(CComplex b) const {
    return CComplex(m_fReal - b.m_fReal, m_fIma - b.m_fIma);
}

CComplex CComplex::operator*(CComplex b) const {
    // For (1 + 2j)(3 + 4j) this gives 3 - 8 = -5 here and 6 + 4 = 10 below.
    float re = b.m_fReal * m_fReal - m_fIma * b.m_fIma;
    float im = m_fIma * b.m_fReal + b.m_fIma * m_fReal;
    return CComplex(re, im);
}

// Multiplies by the conjugate of b, then divides both parts by |b|². For (-5 + 10j) / (3 + 4j) the
// product is 25 + 50j and d is 25, giving 1 + 2j. A zero divisor makes both parts NaN.
CComplex CComplex::operator/(CComplex b) const {
    CComplex p = *this * b.Conjugue();
    // Squares of floats fit in double without overflow or underflow.
    double d =
        static_cast<double>(b.m_fReal) * b.m_fReal + static_cast<double>(b.m_fIma) * b.m_fIma;
    return CComplex(static_cast<float>(p.m_fReal / d), static_cast<float>(p.m_fIma / d));
}

CComplex CComplex::operator+(float x) const {
    return CComplex(m_fReal + x, m_fIma);
}
CComplex CComplex::operator-(float x) const {
    return CComplex(m_fReal - x, m_fIma);
}
CComplex CComplex::operator*(float x) const {
    return CComplex(m_fReal * x, m_fIma * x);
}
CComplex CComplex::operator/(float x) const {
    return CComplex(m_fReal / x, m_fIma / x);
}

bool CComplex::operator==(CComplex b) const {
    return m_fReal == b.m_fReal && m_fIma == b.m_fIma;
}

bool CComplex::operator!=(CComplex b) const {
    return !(*this == b);
}

void CComplex::operator=(CComplex b) {
    m_fReal = b.m_fReal;
    m_fIma = b.m_fIma;
}

void CComplex::operator+=(CComplex b) {
    m_fReal += b.m_fReal;
    m_fIma += b.m_fIma;
}

void CComplex::operator-=(CComplex b) {
    m_fReal -= b.m_fReal;
    m_fIma -= b.m_fIma;
}

// Goes through a complete temporary because each new part needs both old parts; storing the real
// part first would corrupt the imaginary one.
void CComplex::operator*=(CComplex b) {
    *this = *this * b;
}
void CComplex::operator/=(CComplex b) {
    *this = *this / b;
}
void CComplex::operator+=(float x) {
    m_fReal += x;
}
void CComplex::operator-=(float x) {
    m_fReal -= x;
}
void CComplex::operator*=(float x) {
    *this = *this * x;
}
void CComplex::operator/=(float x) {
    *this = *this / x;
}
