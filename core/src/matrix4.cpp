#include "core/matrix4.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/assert.h"

namespace kwm {
namespace {

using Values = std::array<float, 16>;

// What a flag word lets the arithmetic assume, from the strongest property
// down. Bits 16 and 8 mean nothing unless the matrix is also affine.
enum class Shape { Identity, Translation, Scale, Linear, Affine, Projective };

constexpr Shape shapeOf(uint32_t flags) {
  constexpr uint32_t kScaleBits = Matrix4::kLinearDiagonalBit | Matrix4::kNoTranslationBit;
  if (flags & Matrix4::kIdentityBit) return Shape::Identity;
  if ((flags & Matrix4::kAffineBits) != Matrix4::kAffineBits) return Shape::Projective;
  if (flags & Matrix4::kLinearIdentityBit) return Shape::Translation;
  if ((flags & kScaleBits) == kScaleBits) return Shape::Scale;
  if (flags & Matrix4::kNoTranslationBit) return Shape::Linear;
  return Shape::Affine;
}

constexpr int at(int r, int c) { return r * 4 + c; }

// Every product below writes all sixteen elements with the full product's sum
//   a(r,0) b(0,c) + a(r,1) b(1,c) + a(r,2) b(2,c) + a(r,3) b(3,c),
// evaluated left to right, leaving out only the terms the shapes make exactly
// zero and the factors they make exactly one. That is what keeps the results
// equal to productGeneral's.
//
// The products work a row at a time: row r of a b is the sum of b's rows
// weighted by a's row r, so four lanes hold one output row and every element of
// it sees the same operations in the same order as the scalar sum above. The
// fourth column of an affine result is then set to (0, 0, 0, 1) outright, which
// keeps it exact even where the values hold infinities.

#if defined(__SSE2__)

struct Rows {
  __m128 r[4];
};

Rows load(const Values& v) {
  return {{_mm_loadu_ps(&v[0]), _mm_loadu_ps(&v[4]), _mm_loadu_ps(&v[8]), _mm_loadu_ps(&v[12])}};
}

__m128 lane(const Values& v, int i) { return _mm_set1_ps(v[i]); }

// a(r,0) b0 + a(r,1) b1 + a(r,2) b2 for a row r of a.
__m128 weighted3(const Values& a, int r, const Rows& b) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(lane(a, at(r, 0)), b.r[0]), _mm_mul_ps(lane(a, at(r, 1)), b.r[1]));
  return _mm_add_ps(s, _mm_mul_ps(lane(a, at(r, 2)), b.r[2]));
}

void store(const Rows& o, Values& out) {
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) _mm_storeu_ps(&out[r * 4], o.r[r]);
}

// Column 3 becomes (0, 0, 0, 1).
void storeAffine(Rows o, Values& out) {
  const __m128 keep = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) o.r[r] = _mm_and_ps(o.r[r], keep);
  o.r[3] = _mm_or_ps(o.r[3], _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
  store(o, out);
}

[[gnu::always_inline]] inline void productGeneral(const Values& a, const Values& b, Values& out) {
  const Rows br = load(b);
  Rows o;
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r)
    o.r[r] = _mm_add_ps(weighted3(a, r, br), _mm_mul_ps(lane(a, at(r, 3)), br.r[3]));
  store(o, out);
}

// One kernel per pair of shapes, chosen through a table so that the choice
// costs two loads and one call whatever the shapes are: a chain of tests on
// the flags cost more than the arithmetic the shortcuts leave out.
//
// Both factors affine and neither the identity. Without a translation in a,
// b's fourth row is the result's; with one, b's translation is added to a's
// carried through b, which for a b without translation adds the exact
// (0, 0, 0, 1).
template <Shape kA, Shape kB>
[[gnu::always_inline]] inline void productAffinePair(const Values& a, const Values& b, Values& out) {
  Rows o;
  if constexpr (kA == Shape::Translation) {
    // a's 3 x 3 part is the identity: b's rows are kept and a's translation is
    // carried through b.
    const Rows br = load(b);
#pragma GCC unroll 4
    for (int r = 0; r < 3; ++r) o.r[r] = br.r[r];
    const __m128 at3 = _mm_loadu_ps(&a[12]);
    if constexpr (kB == Shape::Translation)
      o.r[3] = _mm_add_ps(at3, br.r[3]);
    else if constexpr (kB == Shape::Scale)
      o.r[3] = _mm_mul_ps(at3, _mm_set_ps(1.0f, b[at(2, 2)], b[at(1, 1)], b[at(0, 0)]));
    else if constexpr (kB == Shape::Linear)
      o.r[3] = weighted3(a, 3, br);
    else
      o.r[3] = _mm_add_ps(weighted3(a, 3, br), br.r[3]);
  } else if constexpr (kB == Shape::Translation) {
    // a's 3 x 3 part is kept, the translations add.
    const Rows ar = load(a);
#pragma GCC unroll 4
    for (int r = 0; r < 3; ++r) o.r[r] = ar.r[r];
    o.r[3] = _mm_add_ps(ar.r[3], _mm_loadu_ps(&b[12]));
  } else if constexpr (kA == Shape::Scale) {
    // b's rows are scaled; two diagonals multiply element by element, which
    // keeps every off-diagonal zero exact.
    const Rows br = load(b);
    if constexpr (kB == Shape::Scale) {
      const Rows ar = load(a);
#pragma GCC unroll 4
      for (int r = 0; r < 3; ++r) o.r[r] = _mm_mul_ps(ar.r[r], br.r[r]);
    } else {
#pragma GCC unroll 4
      for (int r = 0; r < 3; ++r) o.r[r] = _mm_mul_ps(lane(a, at(r, r)), br.r[r]);
    }
    o.r[3] = br.r[3];
  } else if constexpr (kB == Shape::Scale) {
    // a's columns, translation included, are scaled. Without a translation in
    // a the fourth row stays (0, 0, 0, 1), exact even for an infinite scale.
    const Rows ar = load(a);
    const __m128 d = _mm_set_ps(1.0f, b[at(2, 2)], b[at(1, 1)], b[at(0, 0)]);
#pragma GCC unroll 4
    for (int r = 0; r < 3; ++r) o.r[r] = _mm_mul_ps(ar.r[r], d);
    o.r[3] = kA == Shape::Affine ? _mm_mul_ps(ar.r[3], d) : ar.r[3];
  } else {
    // Both with general 3 x 3 parts.
    const Rows br = load(b);
#pragma GCC unroll 4
    for (int r = 0; r < 3; ++r) o.r[r] = weighted3(a, r, br);
    o.r[3] = kA == Shape::Affine ? _mm_add_ps(weighted3(a, 3, br), br.r[3]) : br.r[3];
  }
  storeAffine(o, out);
}

#else

void productGeneral(const Values& a, const Values& b, Values& o) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      o[at(r, c)] = a[at(r, 0)] * b[at(0, c)] + a[at(r, 1)] * b[at(1, c)] + a[at(r, 2)] * b[at(2, c)] +
                    a[at(r, 3)] * b[at(3, c)];
}

// The product of two affine matrices has exactly (0, 0, 0, 1) as its fourth column, so it is
// written rather than computed. operator* hands over an uninitialised array, so a short path that
// left this out would return indeterminate values there.
void setAffineColumn(Values& o) {
  o[at(0, 3)] = 0.0f;
  o[at(1, 3)] = 0.0f;
  o[at(2, 3)] = 0.0f;
  o[at(3, 3)] = 1.0f;
}

void copyLinear(const Values& from, Values& o) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) o[at(r, c)] = from[at(r, c)];
}

// a is a translation: b's 3 x 3 part is kept and a's translation is carried
// through b.
void productTranslationLeft(const Values& a, const Values& b, Shape bs, Values& o) {
  copyLinear(b, o);
  const float tx = a[at(3, 0)], ty = a[at(3, 1)], tz = a[at(3, 2)];
  switch (bs) {
    case Shape::Translation:
      for (int c = 0; c < 3; ++c) o[at(3, c)] = a[at(3, c)] + b[at(3, c)];
      break;
    case Shape::Scale:
      for (int c = 0; c < 3; ++c) o[at(3, c)] = a[at(3, c)] * b[at(c, c)];
      break;
    case Shape::Linear:
      for (int c = 0; c < 3; ++c) o[at(3, c)] = tx * b[at(0, c)] + ty * b[at(1, c)] + tz * b[at(2, c)];
      break;
    case Shape::Affine:
      for (int c = 0; c < 3; ++c)
        o[at(3, c)] = tx * b[at(0, c)] + ty * b[at(1, c)] + tz * b[at(2, c)] + b[at(3, c)];
      break;
    case Shape::Identity:
    case Shape::Projective:
      KWM_UNREACHABLE();
  }
  setAffineColumn(o);
}

// b is a translation and a is affine: a's 3 x 3 part is kept, the translations
// add.
void productTranslationRight(const Values& a, const Values& b, Values& o) {
  copyLinear(a, o);
  // When a is a Scale or Linear matrix its translation elements are zeros, and the sum is simply
  // b's translation.
  for (int c = 0; c < 3; ++c) o[at(3, c)] = a[at(3, c)] + b[at(3, c)];
  setAffineColumn(o);
}

// a is a diagonal scale and b affine: b's rows are scaled.
void productScaleLeft(const Values& a, const Values& b, Shape bs, Values& o) {
  if (bs == Shape::Scale) {
    // Clearing first supplies the zero off-diagonal elements and the zero translation; the loop
    // then fills in only the diagonal.
    o = Values{};
    for (int i = 0; i < 3; ++i) o[at(i, i)] = a[at(i, i)] * b[at(i, i)];
  } else {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) o[at(r, c)] = a[at(r, r)] * b[at(r, c)];
    // a contributes no translation, so b's passes through unscaled; for a Linear b this copies
    // zeros.
    for (int c = 0; c < 3; ++c) o[at(3, c)] = b[at(3, c)];
  }
  setAffineColumn(o);
}

// b is a diagonal scale and a affine: a's columns, translation included, are
// scaled.
void productScaleRight(const Values& a, bool aTranslates, const Values& b, Values& o) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) o[at(r, c)] = a[at(r, c)] * b[at(c, c)];
  // Without a translation in a the fourth row stays exact, even for an
  // infinite scale.
  if (!aTranslates)
    for (int c = 0; c < 3; ++c) o[at(3, c)] = a[at(3, c)];
  setAffineColumn(o);
}

// Both affine with general 3 x 3 parts; the fourth column is skipped and so is
// either translation that the shapes rule out.
void productAffine(const Values& a, const Values& b, bool aTranslates, bool bTranslates, Values& o) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      o[at(r, c)] = a[at(r, 0)] * b[at(0, c)] + a[at(r, 1)] * b[at(1, c)] + a[at(r, 2)] * b[at(2, c)];
  for (int c = 0; c < 3; ++c) {
    if (!aTranslates) {
      o[at(3, c)] = b[at(3, c)];
    } else {
      const float t = a[at(3, 0)] * b[at(0, c)] + a[at(3, 1)] * b[at(1, c)] + a[at(3, 2)] * b[at(2, c)];
      o[at(3, c)] = bTranslates ? t + b[at(3, c)] : t;
    }
  }
  setAffineColumn(o);
}

void productAffineShapes(const Values& a, Shape as, const Values& b, Shape bs, Values& o) {
  if (as == Shape::Translation) {
    productTranslationLeft(a, b, bs, o);
  } else if (bs == Shape::Translation) {
    productTranslationRight(a, b, o);
  } else if (as == Shape::Scale) {
    productScaleLeft(a, b, bs, o);
  } else if (bs == Shape::Scale) {
    productScaleRight(a, as == Shape::Affine, b, o);
  } else {
    productAffine(a, b, as == Shape::Affine, bs == Shape::Affine, o);
  }
}

template <Shape kA, Shape kB>
[[gnu::always_inline]] inline void productAffinePair(const Values& a, const Values& b, Values& out) {
  productAffineShapes(a, kA, b, kB, out);
}

#endif

// The product of a pair of shapes, written into out.
template <Shape kA, Shape kB>
[[gnu::always_inline]] inline void productPair(const Values& a, const Values& b, Values& out) {
  if constexpr (kA == Shape::Identity)
    out = b;
  else if constexpr (kB == Shape::Identity)
    out = a;
  else if constexpr (kA == Shape::Projective || kB == Shape::Projective)
    productGeneral(a, b, out);
  else
    productAffinePair<kA, kB>(a, b, out);
}

constexpr int pairIndex(Shape a, Shape b) { return static_cast<int>(a) * 6 + static_cast<int>(b); }

// shapeOf for every value of the six flag bits, so that the shape of a word
// is one load.
constexpr std::array<uint8_t, 64> kShapeOfBits = [] {
  std::array<uint8_t, 64> t{};
  for (uint32_t f = 0; f < 64; ++f) t[f] = static_cast<uint8_t>(shapeOf(f));
  return t;
}();

// Rejects infinities and NaN alike; inverse uses it to turn an overflowed result into nullopt.
bool allFinite(const Values& v) {
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

uint32_t Matrix4::deriveFlags(const std::array<float, 16>& v) {
  if (!(v[at(0, 3)] == 0 && v[at(1, 3)] == 0 && v[at(2, 3)] == 0 && v[at(3, 3)] == 1))
    return kProjectiveFlags;
  const bool noTranslation = v[at(3, 0)] == 0 && v[at(3, 1)] == 0 && v[at(3, 2)] == 0;
  const bool diagonal = v[at(0, 1)] == 0 && v[at(0, 2)] == 0 && v[at(1, 0)] == 0 && v[at(1, 2)] == 0 &&
                        v[at(2, 0)] == 0 && v[at(2, 1)] == 0;
  const bool unitDiagonal = v[at(0, 0)] == 1 && v[at(1, 1)] == 1 && v[at(2, 2)] == 1;
  if (diagonal && unitDiagonal) return noTranslation ? kIdentityFlags : kTranslationFlags;
  if (!noTranslation) return kAffineFlags;
  return diagonal ? kScaleFlags : kRotationFlags;
}

Matrix4 Matrix4::fromValues(const std::array<float, 16>& rowMajor) {
  return Matrix4(rowMajor, deriveFlags(rowMajor));
}

Matrix4 Matrix4::fromRows(Vec3 x, Vec3 y, Vec3 z, Vec3 t) {
  return fromValues({x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1});
}

// The word is stated, not derived, so a zero t still counts as a translation. Results stay
// correct; only the identity shortcuts are missed. The same holds for scale with factors of one.
Matrix4 Matrix4::translation(Vec3 t) {
  return Matrix4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1}, kTranslationFlags);
}

Matrix4 Matrix4::scale(Vec3 s) {
  return Matrix4({s.x, 0, 0, 0, 0, s.y, 0, 0, 0, 0, s.z, 0, 0, 0, 0, 1}, kScaleFlags);
}

Matrix4 Matrix4::rotation(Vec3 axis, float radians) {
  if (radians == 0.0f) return Matrix4();
  if (axis.isZero()) axis = {0.0f, 1.0f, 0.0f};
  const Vec3 n = axis.normalized();
  const float c = std::cos(radians), s = std::sin(radians), k = 1.0f - c;
  return Matrix4({c + k * n.x * n.x, k * n.x * n.y + s * n.z, k * n.x * n.z - s * n.y, 0,
                  k * n.x * n.y - s * n.z, c + k * n.y * n.y, k * n.y * n.z + s * n.x, 0,
                  k * n.x * n.z + s * n.y, k * n.y * n.z - s * n.x, c + k * n.z * n.z, 0, 0, 0, 0, 1},
                 kRotationFlags);
}

Matrix4 Matrix4::rotation(const Quat& q) {
  const float norm = dot(q, q);
  if (!(norm > 0.0f)) return Matrix4();
  // 2 / |q|^2 instead of 2 makes the result a rotation for any length of q.
  const float s = 2.0f / norm;
  const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
  const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
  const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
  return Matrix4({1 - (yy + zz), xy + wz, xz - wy, 0, xy - wz, 1 - (xx + zz), yz + wx, 0, xz + wy, yz - wx,
                  1 - (xx + yy), 0, 0, 0, 0, 1},
                 kRotationFlags);
}

void Matrix4::set(int row, int col, float value) {
  KWM_ASSERT(row >= 0 && row < 4 && col >= 0 && col < 4);
  m_[at(row, col)] = value;
  // The old word may no longer be true after the write. Kept as it was, it would let operator*
  // skip an element that has just become nonzero.
  flags_ = deriveFlags(m_);
}

// Replaces only the first three columns, so the fourth element of the row survives; row 3 sets the
// translation.
void Matrix4::setRow(int i, Vec3 v) {
  KWM_ASSERT(i >= 0 && i < 4);
  m_[at(i, 0)] = v.x;
  m_[at(i, 1)] = v.y;
  m_[at(i, 2)] = v.z;
  flags_ = deriveFlags(m_);
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
  // The product is written straight into the result: a copy through a local
  // costs as much as the arithmetic the shortcuts save. The pair of shapes
  // picks its kernel through one jump: a chain of tests on the flags cost more
  // than the arithmetic the shortcuts leave out.
  Matrix4 r(Matrix4::Unset{}, a.flags_ & b.flags_);
  switch (pairIndex(static_cast<Shape>(kShapeOfBits[a.flags_ & 63]),
                    static_cast<Shape>(kShapeOfBits[b.flags_ & 63]))) {
#define KWM_PAIR(A, B)                                 \
  case pairIndex(Shape::A, Shape::B):                  \
    productPair<Shape::A, Shape::B>(a.m_, b.m_, r.m_); \
    break;
#define KWM_ROW(A)      \
  KWM_PAIR(A, Identity) \
  KWM_PAIR(A, Translation) KWM_PAIR(A, Scale) KWM_PAIR(A, Linear) KWM_PAIR(A, Affine) KWM_PAIR(A, Projective)
    KWM_ROW(Identity)
    KWM_ROW(Translation)
    KWM_ROW(Scale)
    KWM_ROW(Linear)
    KWM_ROW(Affine)
    KWM_ROW(Projective)
#undef KWM_ROW
#undef KWM_PAIR
    default:
      KWM_UNREACHABLE();
  }
  return r;
}

Matrix4 Matrix4::multiplyGeneral(const Matrix4& a, const Matrix4& b) {
  Matrix4 r(Unset{}, a.flags_ & b.flags_);
  productGeneral(a.m_, b.m_, r.m_);
  return r;
}

Vec3 Matrix4::transformPoint(Vec3 p) const {
  const Values& m = m_;
  switch (shapeOf(flags_)) {
    case Shape::Identity:
      return p;
    case Shape::Translation:
      return {p.x + m[at(3, 0)], p.y + m[at(3, 1)], p.z + m[at(3, 2)]};
    case Shape::Scale:
      return {p.x * m[at(0, 0)], p.y * m[at(1, 1)], p.z * m[at(2, 2)]};
    case Shape::Linear:
      return {p.x * m[at(0, 0)] + p.y * m[at(1, 0)] + p.z * m[at(2, 0)],
              p.x * m[at(0, 1)] + p.y * m[at(1, 1)] + p.z * m[at(2, 1)],
              p.x * m[at(0, 2)] + p.y * m[at(1, 2)] + p.z * m[at(2, 2)]};
    case Shape::Affine:
      return {p.x * m[at(0, 0)] + p.y * m[at(1, 0)] + p.z * m[at(2, 0)] + m[at(3, 0)],
              p.x * m[at(0, 1)] + p.y * m[at(1, 1)] + p.z * m[at(2, 1)] + m[at(3, 1)],
              p.x * m[at(0, 2)] + p.y * m[at(1, 2)] + p.z * m[at(2, 2)] + m[at(3, 2)]};
    case Shape::Projective: {
      const Vec4 h = transform({p.x, p.y, p.z, 1.0f});
      // The point enters with w = 1 so that the fourth row counts, and the division brings it back
      // to w = 1. Nothing guards against h.w == 0, which yields infinite or NaN coordinates.
      return {h.x / h.w, h.y / h.w, h.z / h.w};
    }
  }
  KWM_UNREACHABLE();
}

// Directions ignore the translation: under translation (5, 0, 0) the vector (1, 0, 0) is
// unchanged, while transformPoint gives (6, 0, 0). A projective matrix is applied through its 3 x
// 3 part alone, with no division.
Vec3 Matrix4::transformVector(Vec3 v) const {
  const Values& m = m_;
  switch (shapeOf(flags_)) {
    case Shape::Identity:
    case Shape::Translation:
      return v;
    case Shape::Scale:
      return {v.x * m[at(0, 0)], v.y * m[at(1, 1)], v.z * m[at(2, 2)]};
    case Shape::Linear:
    case Shape::Affine:
    case Shape::Projective:
      return {v.x * m[at(0, 0)] + v.y * m[at(1, 0)] + v.z * m[at(2, 0)],
              v.x * m[at(0, 1)] + v.y * m[at(1, 1)] + v.z * m[at(2, 1)],
              v.x * m[at(0, 2)] + v.y * m[at(1, 2)] + v.z * m[at(2, 2)]};
  }
  KWM_UNREACHABLE();
}

Vec4 Matrix4::transform(const Vec4& v) const {
  const Values& m = m_;
  float out[4];
  for (int c = 0; c < 4; ++c)
    out[c] = v.x * m[at(0, c)] + v.y * m[at(1, c)] + v.z * m[at(2, c)] + v.w * m[at(3, c)];
  return {out[0], out[1], out[2], out[3]};
}

Matrix4 Matrix4::transposed() const {
  Values t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[at(c, r)] = m_[at(r, c)];
  switch (shapeOf(flags_)) {
    // Without translation the fourth row and column are both (0, 0, 0, 1), so
    // the words of these shapes hold for the transpose too.
    case Shape::Identity:
    case Shape::Scale:
    case Shape::Linear:
      return Matrix4(t, flags_);
    case Shape::Translation:
    case Shape::Affine:
    case Shape::Projective:
      // The translation moves into the fourth column, so translation (5, 0, 0) transposes to a
      // projective matrix. The reverse can happen too, which is why the word is derived afresh.
      return Matrix4(t, deriveFlags(t));
  }
  KWM_UNREACHABLE();
}

std::optional<Matrix4> Matrix4::inverse() const {
  const Values& m = m_;
  const Shape shape = shapeOf(flags_);
  switch (shape) {
    case Shape::Identity:
      return Matrix4();
    case Shape::Translation:
      return translation({-m[at(3, 0)], -m[at(3, 1)], -m[at(3, 2)]});
    case Shape::Scale: {
      if (m[at(0, 0)] == 0 || m[at(1, 1)] == 0 || m[at(2, 2)] == 0) return std::nullopt;
      Matrix4 inv = scale({1.0f / m[at(0, 0)], 1.0f / m[at(1, 1)], 1.0f / m[at(2, 2)]});
      if (!allFinite(inv.m_)) return std::nullopt;
      return inv;
    }
    case Shape::Linear:
    case Shape::Affine: {
      auto e = [&](int r, int c) { return static_cast<double>(m[at(r, c)]); };
      const double c00 = e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1);
      const double c01 = e(1, 2) * e(2, 0) - e(1, 0) * e(2, 2);
      const double c02 = e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0);
      const double det = e(0, 0) * c00 + e(0, 1) * c01 + e(0, 2) * c02;
      if (det == 0 || !std::isfinite(det)) return std::nullopt;
      const double d = 1.0 / det;
      // The inverse of the 3 x 3 part is its adjugate over the determinant.
      const double i[3][3] = {
          {c00 * d, (e(0, 2) * e(2, 1) - e(0, 1) * e(2, 2)) * d, (e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1)) * d},
          {c01 * d, (e(0, 0) * e(2, 2) - e(0, 2) * e(2, 0)) * d, (e(0, 2) * e(1, 0) - e(0, 0) * e(1, 2)) * d},
          {c02 * d, (e(0, 1) * e(2, 0) - e(0, 0) * e(2, 1)) * d,
           (e(0, 0) * e(1, 1) - e(0, 1) * e(1, 0)) * d}};
      Values o{};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) o[at(r, c)] = static_cast<float>(i[r][c]);
      // p' = p L + t, so p = (p' - t) L^-1 and the new translation is -t L^-1.
      if (shape == Shape::Affine) {
        for (int c = 0; c < 3; ++c)
          o[at(3, c)] = static_cast<float>(-(e(3, 0) * i[0][c] + e(3, 1) * i[1][c] + e(3, 2) * i[2][c]));
      }
      o[at(3, 3)] = 1.0f;
      if (!allFinite(o)) return std::nullopt;
      return Matrix4(o, shape == Shape::Affine ? kAffineFlags : kRotationFlags);
    }
    case Shape::Projective: {
      double a[16];
      for (int k = 0; k < 16; ++k) a[k] = m[k];
      // Cofactor expansion through the 2 x 2 minors of the top and bottom row
      // pairs.
      const double s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2];
      const double s2 = a[0] * a[7] - a[4] * a[3], s3 = a[1] * a[6] - a[5] * a[2];
      const double s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
      const double c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
      const double c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
      const double c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
      const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
      if (det == 0 || !std::isfinite(det)) return std::nullopt;
      const double d = 1.0 / det;
      const double r[16] = {
          (a[5] * c5 - a[6] * c4 + a[7] * c3) * d,     (-a[1] * c5 + a[2] * c4 - a[3] * c3) * d,
          (a[13] * s5 - a[14] * s4 + a[15] * s3) * d,  (-a[9] * s5 + a[10] * s4 - a[11] * s3) * d,
          (-a[4] * c5 + a[6] * c2 - a[7] * c1) * d,    (a[0] * c5 - a[2] * c2 + a[3] * c1) * d,
          (-a[12] * s5 + a[14] * s2 - a[15] * s1) * d, (a[8] * s5 - a[10] * s2 + a[11] * s1) * d,
          (a[4] * c4 - a[5] * c2 + a[7] * c0) * d,     (-a[0] * c4 + a[1] * c2 - a[3] * c0) * d,
          (a[12] * s4 - a[13] * s2 + a[15] * s0) * d,  (-a[8] * s4 + a[9] * s2 - a[11] * s0) * d,
          (-a[4] * c3 + a[5] * c1 - a[6] * c0) * d,    (a[0] * c3 - a[1] * c1 + a[2] * c0) * d,
          (-a[12] * s3 + a[13] * s1 - a[14] * s0) * d, (a[8] * s3 - a[9] * s1 + a[10] * s0) * d};
      Values o;
      for (int k = 0; k < 16; ++k) o[k] = static_cast<float>(r[k]);
      if (!allFinite(o)) return std::nullopt;
      return Matrix4(o, kProjectiveFlags);
    }
  }
  KWM_UNREACHABLE();
}

}  // namespace kwm
