/*
 * Tests Matrix composition, classification, inversion, comparison and point mapping. Chained calls
 * prepend, so the last call made acts first on a point. storedType() and dirtyLevel() record what
 * the operations touched. type() works out the class from the entries with a tolerance, so the two
 * can disagree. Inversion reports failure through an optional flag and falls back to the identity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vector/matrix.h"

namespace brix {
namespace {

TEST(Matrix, DefaultIsIdentityWithNoClassification)
{
    Matrix m;
    EXPECT_EQ(m.type(), MatrixType::None);
    EXPECT_EQ(m.map({3, 4}), PointF(3, 4));
}

TEST(Matrix, RotateNinetyIsExact)
{
    Matrix m;
    m.rotate(90);
    // Rotating by 90 must give exact zeros and ones, not cos(90°) rounding noise. Points are row
    // vectors, so (1, 0) maps to the first row, (m11, m12) = (0, 1).
    EXPECT_EQ(m.m11, 0.0f);
    EXPECT_EQ(m.m12, 1.0f);
    EXPECT_EQ(m.m21, -1.0f);
    EXPECT_EQ(m.m22, 0.0f);
    EXPECT_EQ(m.map({1, 0}), PointF(0, 1));
    EXPECT_EQ(m.type(), MatrixType::Rotate);
}

TEST(Matrix, RotateMinus180UsesSineAndCosine)
{
    Matrix m;
    // At -180 the entries come from sine and cosine, so m12 holds a small rounding residue instead
    // of an exact zero.
    m.rotate(-180);
    EXPECT_NE(m.m12, 0.0f);
    EXPECT_NEAR(m.m11, -1.0f, 1e-6);
}

TEST(Matrix, NeutralOperationsLeaveClassificationUntouched)
{
    Matrix m;
    // A zero translation, a unit scale and a zero rotation must not raise the recorded level above
    // None.
    m.translate(0, 0).scale(1, 1).rotate(0);
    EXPECT_EQ(m.dirtyLevel(), MatrixType::None);
    EXPECT_EQ(m.storedType(), MatrixType::None);
}

TEST(Matrix, ChainedCallsApplyLastCallFirst)
{
    Matrix m;
    // The scale acts first: (1, 1) becomes (2, 2), and the translation then gives (5, 6).
    m.translate(3, 4).scale(2, 2);
    EXPECT_EQ(m.map({1, 1}), PointF(5, 6));

    Matrix r;
    r.translate(10, 0).rotate(90).scale(2, 1);
    // scale first: (1, 0) -> (2, 0); rotate: (0, 2); translate: (10, 2).
    PointF p = r.map({1, 0});
    EXPECT_NEAR(p.x, 10, 1e-6);
    EXPECT_NEAR(p.y, 2, 1e-6);
}

TEST(Matrix, ShearSlantsAndAppliesBeforeEarlierCalls)
{
    Matrix m;
    m.shear(0.5f, 0);
    EXPECT_EQ(m.type(), MatrixType::Shear);
    // shear(0.5, 0) adds half of y to x: (2, 4) becomes (2 + 2, 4) = (4, 4).
    EXPECT_EQ(m.map(PointF(2, 4)), PointF(4, 4));
    // After a translation the shear acts first; a zero shear changes nothing.
    Matrix t;
    // shear(0, 1) adds x to y: (2, 4) becomes (2, 6), and the translation then gives (12, 6).
    t.translate(10, 0).shear(0, 1).shear(0, 0);
    EXPECT_EQ(t.map(PointF(2, 4)), PointF(12, 6));
    bool invertible = false;
    EXPECT_EQ(t.inverted(&invertible).map(PointF(12, 6)), PointF(2, 4));
    EXPECT_TRUE(invertible);
}

TEST(Matrix, InverseOfDegenerateScaleIsIdentity)
{
    Matrix m;
    // A 5e-7 scale makes the determinant too small to invert. The flag turns false and the result
    // is the identity, classified None.
    m.scale(5e-7f, 1);
    bool ok = true;
    Matrix inv = m.inverted(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(inv.type(), MatrixType::None);
    EXPECT_EQ(inv.m11, 1.0f);
}

TEST(Matrix, InverseOfTranslation)
{
    Matrix m;
    m.translate(10, 20);
    bool ok = false;
    Matrix inv = m.inverted(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(inv.type(), MatrixType::Translate);
    // Translation sits in the third row, so its inverse just negates m31 and m32.
    EXPECT_EQ(inv.m31, -10.0f);
    EXPECT_EQ(inv.m32, -20.0f);
}

TEST(Matrix, InverseUndoesGeneralAffine)
{
    Matrix m;
    m.translate(5, -3).rotate(30).scale(2, 0.5f);
    // inverted() without a flag. The product is classified None because type() tolerates the
    // rounding left by a rotation and its inverse.
    Matrix both = Matrix::multiply(m, m.inverted());
    EXPECT_EQ(both.type(), MatrixType::None);
}

TEST(Matrix, FuzzyEqualsIgnoresProjectiveEntries)
{
    Matrix a, b;
    // fuzzyEquals ignores the projective entry m13, but an offset of 0.001 in m31 is enough for
    // notEquals.
    b.m13 = 0.5f;
    EXPECT_TRUE(a.fuzzyEquals(b));
    b.m31 = 0.001f;
    EXPECT_TRUE(a.notEquals(b));
}

TEST(Matrix, ProductWithIdentityKeepsClassificationState)
{
    Matrix a;
    a.scale(2, 3);
    // Multiplying by the identity keeps the operand's recorded levels instead of resetting or
    // reclassifying them.
    Matrix p = Matrix::multiply(a, Matrix());
    EXPECT_EQ(p.dirtyLevel(), a.dirtyLevel());
    EXPECT_EQ(p.storedType(), a.storedType());
    EXPECT_EQ(p.m11, 2.0f);
}

TEST(Matrix, ScaleBackToOneClassifiesAsIdentityOnlyWhenAsked)
{
    Matrix m;
    // The recorded levels stay at Scale after scaling back to 1. Only type() reads the entries and
    // finds the identity.
    m.scale(2, 2).scale(0.5f, 0.5f);
    EXPECT_EQ(m.storedType(), MatrixType::Scale);
    EXPECT_EQ(m.dirtyLevel(), MatrixType::Scale);
    EXPECT_EQ(m.type(), MatrixType::None);
}

TEST(Matrix, PerspectiveRotationProjects)
{
    Matrix m;
    m.rotate(30, RotationAxis::Y);
    EXPECT_EQ(m.type(), MatrixType::Project);
    PointF p = m.map({100, 0});
    // 0.017453292 converts degrees to radians. The projection divides by 1 − x·sin/1024; for 30°
    // that is 86.6 / 0.951 ≈ 91.0.
    const float c = std::cos(30 * 0.017453292f), s = std::sin(30 * 0.017453292f);
    EXPECT_NEAR(p.x, 100 * c / (1 - 100 * s / 1024), 1e-3);
}

TEST(Matrix, ClassificationTable)
{
    Matrix translate;
    translate.translate(3, 0);
    Matrix scale;
    scale.scale(2, 1);
    Matrix rotate;
    rotate.rotate(45);
    // A non-uniform scale combined with a rotation cannot be a pure rotation and scale, so it
    // classifies as Shear.
    Matrix shear = Matrix::multiply(scale, rotate); // non-uniform scale then rotation
    Matrix project;
    project.rotate(20, RotationAxis::X);
    Matrix tiny;
    // A 1e-7 offset is below the tolerance of type(), so the matrix counts as the identity.
    tiny.translate(1e-7f, 0);
    Matrix undone = Matrix::multiply(rotate, rotate.inverted());

    const struct {
        const char* name;
        const Matrix& m;
        MatrixType expected;
    } cases[] = {
        {"identity", Matrix(), MatrixType::None},     {"translate", translate, MatrixType::Translate},
        {"scale", scale, MatrixType::Scale},          {"rotate", rotate, MatrixType::Rotate},
        {"shear", shear, MatrixType::Shear},          {"project", project, MatrixType::Project},
        {"tiny translation", tiny, MatrixType::None}, {"rotation and its inverse", undone, MatrixType::None},
    };
    for (const auto& c : cases) EXPECT_EQ(c.m.type(), c.expected) << c.name;
}

TEST(Matrix, MappingManyPointsEqualsMappingEachOne)
{
    Matrix translate, scale, rotate, shear, project;
    translate.translate(3.25f, -7.5f);
    scale.translate(10, 20).scale(1.3f, -0.7f);
    rotate.translate(-4, 2).rotate(33.3f).scale(2.1f, 2.1f);
    shear.shear(0.4f, -0.2f).translate(5, 5);
    project.translate(1, 1).rotate(20, RotationAxis::X);
    const struct {
        const char* name;
        Matrix m;
        MatrixType type;
    } cases[] = {
        {"identity", Matrix(), MatrixType::None}, {"translate", translate, MatrixType::Translate},
        {"scale", scale, MatrixType::Scale},      {"rotate", rotate, MatrixType::Rotate},
        {"shear", shear, MatrixType::Shear},      {"project", project, MatrixType::Project},
    };
    std::vector<PointF> points;
    // 37 points with x spread linearly and y quadratically, covering negative and positive
    // coordinates.
    for (int i = 0; i < 37; ++i) points.push_back(PointF(float(i) * 1.37f - 20.f, float(i * i) * 0.11f - 9.f));
    for (const auto& c : cases) {
        ASSERT_EQ(c.m.type(), c.type) << c.name;
        std::vector<PointF> mapped(points.size()), inPlace = points;
        c.m.mapPoints(points.data(), mapped.data(), points.size());
        // Source and destination are the same buffer here, and each class must still match map()
        // exactly.
        c.m.mapPoints(inPlace.data(), inPlace.data(), inPlace.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const PointF one = c.m.map(points[i]);
            // Exact float equality: the batch path must give the same bits as mapping one point at
            // a time.
            EXPECT_TRUE(mapped[i].x == one.x && mapped[i].y == one.y) << c.name << " point " << i;
            EXPECT_TRUE(inPlace[i].x == one.x && inPlace[i].y == one.y) << c.name << " point " << i;
        }
    }
}

} // namespace
} // namespace brix
