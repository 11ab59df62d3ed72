// A 3x3 matrix over row vectors with a lazily recomputed classification, so
// that composing, inverting and mapping take the cheap path for translations
// and scales.
#pragma once

#include <cstddef>

#include <cstdint>

#include "vector/geometry.h"

namespace brix {

enum class MatrixType : uint8_t {
    None = 0,
    Translate = 1,
    Scale = 2,
    Rotate = 4,
    Shear = 8,
    Project = 16,
};

enum class RotationAxis : uint8_t { X = 0, Y = 1, Z = 2 };

class Matrix {
public:
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;

    Matrix() = default;

    // The classification, recomputed from the dirty level when needed.
    MatrixType type() const;
    bool isAffine() const { return type() < MatrixType::Project; }

    // Each applies its transform before the current one: translate, rotate,
    // scale (in call order) maps a point by the scale first.
    Matrix& translate(float dx, float dy);
    Matrix& scale(float sx, float sy);
    Matrix& rotate(float degrees, RotationAxis axis = RotationAxis::Z);
    // x' = x + sh * y, y' = sv * x + y.
    Matrix& shear(float sh, float sv);

    // a first, then b.
    static Matrix multiply(const Matrix& a, const Matrix& b);
    // this := this x other.
    Matrix& postMultiply(const Matrix& other);

    // The identity when not invertible; *invertible reports which.
    Matrix inverted(bool* invertible = nullptr) const;

    // Compares the affine entries within 1e-6; the projective ones are ignored.
    bool fuzzyEquals(const Matrix& o) const;
    bool notEquals(const Matrix& o) const { return !fuzzyEquals(o); }

    PointF map(PointF p) const;
    // dst[i] = map(src[i]) for n points, the classification looked at once;
    // src and dst may be the same array.
    void mapPoints(const PointF* src, PointF* dst, size_t n) const;

    // Raw classification state, for callers that copy matrices field by field.
    MatrixType storedType() const { return mType; }
    MatrixType dirtyLevel() const { return mDirty; }

private:
    void raiseDirty(MatrixType level)
    {
        if (mDirty < level) mDirty = level;
    }

    mutable MatrixType mType = MatrixType::None;
    mutable MatrixType mDirty = MatrixType::None;
};

inline bool operator<(MatrixType a, MatrixType b) { return uint8_t(a) < uint8_t(b); }
inline bool operator>(MatrixType a, MatrixType b) { return uint8_t(a) > uint8_t(b); }
inline bool operator<=(MatrixType a, MatrixType b) { return uint8_t(a) <= uint8_t(b); }
inline bool operator>=(MatrixType a, MatrixType b) { return uint8_t(a) >= uint8_t(b); }

} // namespace brix
