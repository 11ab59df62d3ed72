/*
 * Keeps a 3x3 transform in row-vector form, where a point maps to (x m11 + y m21 + m31, x m12 + y
 * m22 + m32), divided by x m13 + y m23 + m33 when projective. Each mutator branches on the cached
 * type() to touch only the entries that kind of matrix can hold, then records its change with
 * raiseDirty; type() reclassifies lazily from that record. multiply(a, b) applies a first, so
 * translate, scale and rotate act before the existing transform, while postMultiply adds the other
 * matrix after it.
 */
#include "vector/matrix.h"

#include <cmath>

namespace brix {

namespace {

constexpr float kEpsilon = 0.000001f;

inline bool isNull(float v) { return std::fabs(v) <= kEpsilon; }
inline bool equalsOne(float v) { return std::fabs(v - 1.0f) <= kEpsilon; }

} // namespace

MatrixType Matrix::type() const
{
    // The cache stands when nothing changed or the recorded change is of a lower kind than the
    // cached type. Otherwise the tests run from the recorded kind down: with Scale recorded and
    // m11 = 2, the result is Scale even if m31 is nonzero.
    if (mDirty == MatrixType::None || mDirty < mType) return mType;

    MatrixType result = MatrixType::None;
    switch (mDirty) {
    case MatrixType::Project:
        if (!isNull(m13) || !isNull(m23) || !equalsOne(m33)) {
            result = MatrixType::Project;
            break;
        }
        [[fallthrough]];
    case MatrixType::Shear:
    case MatrixType::Rotate:
        if (!isNull(m12) || !isNull(m21)) {
            // Columns (m11, m21) and (m12, m22) at right angles count as Rotate; any other
            // off-diagonal is Shear.
            const float dot = m11 * m12 + m21 * m22;
            result = isNull(dot) ? MatrixType::Rotate : MatrixType::Shear;
            break;
        }
        [[fallthrough]];
    case MatrixType::Scale:
        if (!equalsOne(m11) || !equalsOne(m22)) {
            result = MatrixType::Scale;
            break;
        }
        [[fallthrough]];
    case MatrixType::Translate:
        if (!isNull(m31) || !isNull(m32)) {
            result = MatrixType::Translate;
            break;
        }
        [[fallthrough]];
    default: result = MatrixType::None; break;
    }
    // type() is const yet writes these, so both are mutable.
    mType = result;
    mDirty = MatrixType::None;
    return result;
}

Matrix& Matrix::translate(float dx, float dy)
{
    if (dx == 0 && dy == 0) return *this;
    switch (type()) {
    case MatrixType::None:
        m31 = dx;
        m32 = dy;
        break;
    case MatrixType::Translate:
        m31 += dx;
        m32 += dy;
        break;
    case MatrixType::Scale:
        // The existing scale applies to the new offset: scale(2, 2) then translate(3, 0) adds 6 to
        // m31.
        m31 += dx * m11;
        m32 += dy * m22;
        break;
    // The perspective entries also feed m33, then the general affine update follows.
    case MatrixType::Project: m33 += dx * m13 + dy * m23; [[fallthrough]];
    case MatrixType::Rotate:
    case MatrixType::Shear:
        m31 += dx * m11 + dy * m21;
        m32 += dy * m22 + dx * m12;
        break;
    }
    raiseDirty(MatrixType::Translate);
    return *this;
}

Matrix& Matrix::shear(float sh, float sv)
{
    if (sh == 0 && sv == 0) return *this;
    // The products are taken before any entry changes, so both rows use the old values: row 1
    // gains sv times row 2, and row 2 gains sh times row 1.
    const float t11 = sv * m21, t12 = sv * m22, t13 = sv * m23;
    const float t21 = sh * m11, t22 = sh * m12, t23 = sh * m13;
    m11 += t11;
    m12 += t12;
    m13 += t13;
    m21 += t21;
    m22 += t22;
    m23 += t23;
    raiseDirty(MatrixType::Shear);
    return *this;
}

Matrix& Matrix::scale(float sx, float sy)
{
    if (sx == 1 && sy == 1) return *this;
    switch (type()) {
    case MatrixType::None:
    case MatrixType::Translate:
        // At these types the diagonal is within kEpsilon of 1, so it is set rather than
        // multiplied.
        m11 = sx;
        m22 = sy;
        break;
    case MatrixType::Project:
        m13 *= sx;
        m23 *= sy;
        [[fallthrough]];
    case MatrixType::Rotate:
    case MatrixType::Shear:
        m12 *= sx;
        m21 *= sy;
        [[fallthrough]];
    case MatrixType::Scale:
        m11 *= sx;
        m22 *= sy;
        break;
    }
    raiseDirty(MatrixType::Scale);
    return *this;
}

Matrix& Matrix::rotate(float degrees, RotationAxis axis)
{
    if (degrees == 0) return *this;

    float sine, cosine;
    // Right angles take exact sine and cosine, so rotating by 90 leaves no cosine residue from
    // std::cos.
    if (degrees == 90 || degrees == -270) {
        sine = 1;
        cosine = 0;
    } else if (degrees == 270 || degrees == -90) {
        sine = -1;
        cosine = 0;
    } else if (degrees == 180) {
        sine = 0;
        cosine = -1;
    } else {
        // Degrees to radians (pi / 180).
        const float radians = degrees * 0.017453292f;
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }

    if (axis == RotationAxis::Z) {
        switch (type()) {
        case MatrixType::None:
        case MatrixType::Translate:
            m11 = cosine;
            m12 = sine;
            m21 = -sine;
            m22 = cosine;
            break;
        case MatrixType::Scale: {
            // A pure scale keeps m12 and m21 zero, so only the diagonal feeds the result.
            const float a = m11, d = m22;
            m11 = cosine * a;
            m12 = sine * d;
            m21 = -sine * a;
            m22 = cosine * d;
            break;
        }
        case MatrixType::Project: {
            const float a = m13, b = m23;
            m13 = cosine * a + sine * b;
            m23 = -sine * a + cosine * b;
            [[fallthrough]];
        }
        case MatrixType::Rotate:
        case MatrixType::Shear: {
            const float a = m11, b = m12, c = m21, d = m22;
            m11 = cosine * a + sine * c;
            m12 = cosine * b + sine * d;
            m21 = -sine * a + cosine * c;
            m22 = -sine * b + cosine * d;
            break;
        }
        }
        raiseDirty(MatrixType::Rotate);
        return *this;
    }

    // A perspective rotation about an in-plane axis, seen from 1024 px away.
    Matrix r;
    // r gets cosine on one axis and -sine / 1024 as its perspective term, is marked Project with
    // nothing dirty, and is applied before the existing transform.
    if (axis == RotationAxis::Y) {
        r.m11 = cosine;
        r.m13 = -sine * 0.0009765625f;
    } else {
        r.m22 = cosine;
        r.m23 = -sine * 0.0009765625f;
    }
    r.mType = MatrixType::Project;
    r.mDirty = MatrixType::None;
    *this = multiply(r, *this);
    return *this;
}

Matrix Matrix::multiply(const Matrix& a, const Matrix& b)
{
    const MatrixType ta = a.type();
    const MatrixType tb = b.type();
    // An identity on either side returns the other operand as it stands, dirty record included.
    if (tb == MatrixType::None) return a;
    if (ta == MatrixType::None) return b;

    // The more general type decides which entries are computed; the others keep r's defaults.
    const MatrixType t = ta > tb ? ta : tb;
    Matrix r;
    switch (t) {
    case MatrixType::None: break;
    case MatrixType::Translate:
        r.m31 = a.m31 + b.m31;
        r.m32 = a.m32 + b.m32;
        break;
    case MatrixType::Scale:
        r.m11 = a.m11 * b.m11;
        r.m22 = a.m22 * b.m22;
        r.m31 = a.m31 * b.m11 + b.m31;
        r.m32 = a.m32 * b.m22 + b.m32;
        break;
    case MatrixType::Rotate:
    case MatrixType::Shear:
        r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
        r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
        r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
        r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
        r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + b.m31;
        r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + b.m32;
        break;
    case MatrixType::Project:
        r.m11 = a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31;
        r.m12 = a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32;
        r.m13 = a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33;
        r.m21 = a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31;
        r.m22 = a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32;
        r.m23 = a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33;
        r.m31 = a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31;
        r.m32 = a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32;
        r.m33 = a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33;
        break;
    }
    r.mType = t;
    // The product is marked dirty at its own type so type() can find a simpler kind: a scale by 2
    // times a scale by 0.5 reclassifies to None.
    r.mDirty = t;
    return r;
}

Matrix& Matrix::postMultiply(const Matrix& other)
{
    *this = multiply(*this, other);
    return *this;
}

Matrix Matrix::inverted(bool* invertible) const
{
    Matrix r;
    bool ok = true;
    switch (type()) {
    case MatrixType::None: break;
    case MatrixType::Translate:
        r.m31 = -m31;
        r.m32 = -m32;
        break;
    case MatrixType::Scale:
        if (isNull(m11) || isNull(m22)) {
            ok = false;
            break;
        }
        // A scale with an offset inverts per axis: scale 2 with m31 = 4 gives 0.5 and -2.
        r.m11 = 1 / m11;
        r.m22 = 1 / m22;
        r.m31 = -m31 / m11;
        r.m32 = -m32 / m22;
        break;
    case MatrixType::Rotate:
    case MatrixType::Shear:
    case MatrixType::Project: {
        // The determinant comes from expansion along the first column; the adjugate below is
        // divided by it.
        const float det = m11 * (m33 * m22 - m32 * m23) - m21 * (m33 * m12 - m32 * m13) + m31 * (m23 * m12 - m22 * m13);
        if (isNull(det)) {
            ok = false;
            break;
        }
        r.m11 = m22 * m33 - m23 * m32;
        r.m12 = m32 * m13 - m33 * m12;
        r.m13 = m23 * m12 - m22 * m13;
        r.m21 = m23 * m31 - m33 * m21;
        r.m22 = m33 * m11 - m31 * m13;
        r.m23 = m21 * m13 - m23 * m11;
        r.m31 = m32 * m21 - m22 * m31;
        r.m32 = m31 * m12 - m32 * m11;
        r.m33 = m22 * m11 - m21 * m12;
        const float inv = 1 / det;
        // A determinant of exactly 1 skips the nine multiplications.
        if (inv != 1) {
            r.m11 *= inv;
            r.m12 *= inv;
            r.m13 *= inv;
            r.m21 *= inv;
            r.m22 *= inv;
            r.m23 *= inv;
            r.m31 *= inv;
            r.m32 *= inv;
            r.m33 *= inv;
        }
        break;
    }
    }
    // A failed inversion returns the default-constructed r, with its type and dirty record as
    // constructed.
    if (ok) {
        r.mType = mType;
        r.mDirty = mDirty;
    }
    if (invertible) *invertible = ok;
    return r;
}

// Compares only the six affine entries; the perspective terms are ignored.
bool Matrix::fuzzyEquals(const Matrix& o) const
{
    return std::fabs(m11 - o.m11) < kEpsilon && std::fabs(m12 - o.m12) < kEpsilon &&
           std::fabs(m21 - o.m21) < kEpsilon && std::fabs(m22 - o.m22) < kEpsilon &&
           std::fabs(m31 - o.m31) < kEpsilon && std::fabs(m32 - o.m32) < kEpsilon;
}

PointF Matrix::map(PointF p) const
{
    switch (type()) {
    case MatrixType::None: return p;
    case MatrixType::Translate: return {p.x + m31, p.y + m32};
    case MatrixType::Scale: return {p.x * m11 + m31, p.y * m22 + m32};
    case MatrixType::Rotate:
    case MatrixType::Shear: return {p.x * m11 + p.y * m21 + m31, p.x * m12 + p.y * m22 + m32};
    case MatrixType::Project: {
        const float x = p.x * m11 + p.y * m21 + m31;
        const float y = p.x * m12 + p.y * m22 + m32;
        const float w = 1 / (p.x * m13 + p.y * m23 + m33);
        return {x * w, y * w};
    }
    }
    return p;
}

void Matrix::mapPoints(const PointF* src, PointF* dst, size_t n) const
{
    // The formulas of map(), case by case.
    switch (type()) {
    case MatrixType::None:
        // The copy is skipped when mapping in place.
        if (src != dst)
            for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        return;
    case MatrixType::Translate:
        for (size_t i = 0; i < n; ++i) dst[i] = PointF{src[i].x + m31, src[i].y + m32};
        return;
    case MatrixType::Scale:
        for (size_t i = 0; i < n; ++i) dst[i] = PointF{src[i].x * m11 + m31, src[i].y * m22 + m32};
        return;
    case MatrixType::Rotate:
    case MatrixType::Shear:
        for (size_t i = 0; i < n; ++i) {
            const PointF p = src[i];
            dst[i] = PointF{p.x * m11 + p.y * m21 + m31, p.x * m12 + p.y * m22 + m32};
        }
        return;
    case MatrixType::Project: break;
    }
    // Only Project reaches here; each map() call re-reads the cached type.
    for (size_t i = 0; i < n; ++i) dst[i] = map(src[i]);
}

} // namespace brix
