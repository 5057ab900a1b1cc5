// Sample curve: running statistics, transformation on read, reset, index checks.
#include "CCourbe1D.h"

#include "framework/CException.h"
#include "framework/Exceptions.h"

#include "testing_support.h"

#include <cmath>

namespace {

TEST(CCourbe1D, RunningStatistics) {
    CCourbe1D c;
    EXPECT_EQ(c.Donne_Couleur(), 0xFFFFFFul);
    // A curve without samples has no mean, and callers get NaN instead of a number.
    EXPECT_TRUE(std::isnan(c.Donne_Moyenne()));
    c.Add(3);
    c.Add(-1);
    c.Add(2);
    EXPECT_EQ(c.Donne_NbEchantillons(), 3);
    EXPECT_EQ(c.Donne_ValMin(), -1.0);
    EXPECT_EQ(c.Donne_ValMax(), 3.0);
    EXPECT_EQ(c.Donne_SommeEchantillons(), 4.0);
    EXPECT_EQ(c.Donne_Moyenne(), 4.0 / 3.0);
    EXPECT_EQ(c.Donne_Val(1), -1.0);
    // Index 3 is one past the last sample. Reading beyond the end yields 0, unlike a negative
    // index, which raises an exception.
    EXPECT_EQ(c.Donne_Val(3), 0.0);
    EXPECT_EQ(c.Donne_ValTransforme(3), 0.0);
}

TEST(CCourbe1D, TransformationAppliesOnRead) {
    CCourbe1D c(0x0000FF);
    c.Add(3);
    c.Add(-1);
    c.Add(2);
    // The first argument is the factor and the second the offset: sample 3 reads as 3 * 2 + 10 =
    // 16 and the minimum -1 as 8.
    c.Transformation(2, 10);
    EXPECT_EQ(c.Donne_ValTransforme(0), 16.0);
    EXPECT_EQ(c.Donne_ValMinTransforme(), 8.0);
    EXPECT_EQ(c.Donne_ValMaxTransforme(), 16.0);
    // Transforme maps any given value, not just a stored sample: 0.5 * 2 + 10 = 11.
    EXPECT_EQ(c.Transforme(0.5), 11.0);
    EXPECT_EQ(c.Donne_Val(0), 3.0);
    EXPECT_EQ(c.Donne_ValMin(), -1.0);
    // The new pair replaces the old one and is not combined with it. The transformed minimum is
    // the image of the raw minimum, so a negative factor makes it the larger of the two: 1 against
    // -3.
    c.Transformation(-1, 0);
    EXPECT_EQ(c.Donne_ValMinTransforme(), 1.0);
    EXPECT_EQ(c.Donne_ValMaxTransforme(), -3.0);
}

TEST(CCourbe1D, FirstSampleSetsBothBounds) {
    CCourbe1D c;
    // A negative first sample shows that the maximum is taken from it; a maximum that started at 0
    // would stay at 0.
    c.Add(-5);
    EXPECT_EQ(c.Donne_ValMin(), -5.0);
    EXPECT_EQ(c.Donne_ValMax(), -5.0);
    c.Add(NAN); // changes neither bound
    EXPECT_EQ(c.Donne_ValMin(), -5.0);
    EXPECT_EQ(c.Donne_ValMax(), -5.0);
    // The sum takes in the NaN although the bounds ignored it.
    EXPECT_TRUE(std::isnan(c.Donne_SommeEchantillons()));
}

TEST(CCourbe1D, ResetKeepsColourAndTransformation) {
    CCourbe1D c;
    c.Affecte_Couleur(0x123456);
    c.Transformation(3, 1);
    for (int i = 0; i < 100; ++i)
        c.Add(i);
    c.RaZ();
    EXPECT_EQ(c.Donne_NbEchantillons(), 0);
    EXPECT_EQ(c.Donne_ValMin(), 0.0);
    EXPECT_EQ(c.Donne_ValMax(), 0.0);
    EXPECT_EQ(c.Donne_SommeEchantillons(), 0.0);
    EXPECT_EQ(c.Donne_Couleur(), 0x123456ul);
    EXPECT_EQ(c.Transforme(1), 4.0);
    // After a reset the next sample counts as the first again, so the minimum becomes 7 and does
    // not stay at the 0 reported for an empty curve.
    c.Add(7);
    EXPECT_EQ(c.Donne_ValMin(), 7.0);
}

TEST(CCourbe1D, ColourKeepsThirtyTwoBits) {
    // Bit 32 is set in the argument and is dropped, which leaves 0xFF.
    CCourbe1D c(0x1000000FFul);
    EXPECT_EQ(c.Donne_Couleur(), 0xFFul);
}

TEST(CCourbe1D, NegativeIndexRaisesInvalidArgument) {
    CCourbe1D c;
    c.Add(1);
    for (int which = 0; which < 2; ++which) {
        bool thrown = false;
        try {
            if (which == 0)
                c.Donne_Val(-1);
            else
                c.Donne_ValTransforme(-1);
        } catch (CException* e) {
            // The exception arrives by pointer, and its class must be asked for before Delete
            // releases it.
            thrown = e->IsKindOf(RUNTIME_CLASS(CInvalidArgException));
            e->Delete();
        }
        EXPECT_TRUE(thrown) << which;
    }
}

TEST(CCourbe1D, IsAFrameworkObject) {
    CCourbe1D c;
    EXPECT_TRUE(c.IsKindOf(RUNTIME_CLASS(CObject)));
}

} // namespace
