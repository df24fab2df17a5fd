// Matrix4: a 4 x 4 float matrix for row vectors, with a structure-flag word.
//
// A point p maps to p M; the fourth row holds the translation, so a product
// A B applies A first. Scene transforms are mostly identities, translations,
// scales and rotations, and the update walk and renderer multiply many of them
// per frame, so each matrix carries a word of properties that may be assumed
// about it and products and point transforms skip the work those properties
// make unnecessary. Bits:
//
//   32  identity (no value needs to be read)
//   16  the upper 3 x 3 part is the identity (pure translation)
//    8  the upper 3 x 3 part is diagonal (pure scale)
//    4  no translation
//    3  affine: the fourth column is (0, 0, 0, 1); both bits together
//
// Only six words are ever produced: identity 63, translation 19, diagonal scale
// 15, rotation (any 3 x 3 part without translation) 7, affine 3 and projective
// 0. The AND of two of them is again one of them and describes the product
// correctly, which is why a product simply carries the AND of its factors'
// words. A word is a promise, not a description: a translation by zero keeps
// 19, and the product of two translations that cancel is not upgraded to 63.
//
// The values always hold the true matrix, whatever the word says, so reading
// elements never needs to consult the flags. Every shortcut evaluates the same
// sums in the same order as the full product and only leaves out terms that are
// exactly zero, so for finite values its results equal those of the full
// product (a zero may differ in sign). Where a matrix holds infinities (the
// inverse of a zero scale), the shortcuts keep the structural zeros exact while
// the full product would turn 0 x inf into NaN.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/quat.h"
#include "core/vec3.h"

namespace kwm {

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  friend bool operator==(const Vec4&, const Vec4&) = default;
};

class Matrix4 {
 public:
  static constexpr uint32_t kIdentityBit = 32;
  static constexpr uint32_t kLinearIdentityBit = 16;
  static constexpr uint32_t kLinearDiagonalBit = 8;
  static constexpr uint32_t kNoTranslationBit = 4;
  static constexpr uint32_t kAffineBits = 3;

  static constexpr uint32_t kIdentityFlags = 63;
  static constexpr uint32_t kTranslationFlags = 19;
  static constexpr uint32_t kScaleFlags = 15;
  static constexpr uint32_t kRotationFlags = 7;
  static constexpr uint32_t kAffineFlags = 3;
  static constexpr uint32_t kProjectiveFlags = 0;

  // The identity.
  Matrix4() : m_(kIdentityValues) {}

  // Sixteen values in row order; the flags are the strongest word that holds
  // for them exactly.
  static Matrix4 fromValues(const std::array<float, 16>& rowMajor);
  // An affine matrix whose first three rows are x, y, z and whose translation
  // is t, flagged by what holds for the values.
  static Matrix4 fromRows(Vec3 x, Vec3 y, Vec3 z, Vec3 t);

  static Matrix4 translation(Vec3 t);
  static Matrix4 scale(Vec3 s);
  // The right-handed rotation about the normalised axis: with row vectors,
  // (1, 0, 0) turned about +z by a becomes (cos a, sin a, 0). An angle of 0
  // gives the identity. An all-zero axis is taken as (0, 1, 0), as the
  // quaternion form does, so that both forms of one orientation agree.
  static Matrix4 rotation(Vec3 axis, float radians);
  // The same rotation as fromAxisAngle gives; q need not be of unit length.
  static Matrix4 rotation(const Quat& q);

  // The strongest of the six words above that holds exactly for the values.
  static uint32_t deriveFlags(const std::array<float, 16>& rowMajor);

  uint32_t flags() const { return flags_; }
  float operator()(int row, int col) const { return m_[row * 4 + col]; }
  const std::array<float, 16>& values() const { return m_; }
  // The first three columns of a row: rows 0..2 are the images of the axes,
  // row 3 the translation.
  Vec3 row(int i) const { return {m_[i * 4], m_[i * 4 + 1], m_[i * 4 + 2]}; }

  // Element writes re-derive the flags from the values.
  void set(int row, int col, float value);
  void setRow(int i, Vec3 v);

  // a b: a first, then b. Takes the shortcuts both flag words allow.
  friend Matrix4 operator*(const Matrix4& a, const Matrix4& b);
  Matrix4& operator*=(const Matrix4& b) { return *this = *this * b; }
  // The full 4 x 4 product whatever the flags say; the reference the shortcuts
  // are measured and tested against. It carries the same flags as a * b.
  static Matrix4 multiplyGeneral(const Matrix4& a, const Matrix4& b);

  // p M for the point (p, 1). A projective matrix divides by the resulting w;
  // a w of 0 (a point at infinity) gives infinite or NaN components.
  Vec3 transformPoint(Vec3 p) const;
  // v M for the direction (v, 0): the upper 3 x 3 part only, no translation
  // and no divide.
  Vec3 transformVector(Vec3 v) const;
  // The full homogeneous product v M, no shortcut and no divide.
  Vec4 transform(const Vec4& v) const;

  Matrix4 transposed() const;
  // Empty when the matrix is singular. Affine matrices are inverted through
  // their 3 x 3 part and translation, diagonal ones per element, projective ones
  // in full; the arithmetic is done in double.
  std::optional<Matrix4> inverse() const;

  // Equal values; the flag words may differ.
  friend bool operator==(const Matrix4& a, const Matrix4& b) { return a.m_ == b.m_; }

 private:
  static constexpr std::array<float, 16> kIdentityValues{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  Matrix4(const std::array<float, 16>& values, uint32_t flags) : m_(values), flags_(flags) {}
  // Values left for the caller to write, every one of them.
  struct Unset {};
  Matrix4(Unset, uint32_t flags) : flags_(flags) {}

  std::array<float, 16> m_;
  uint32_t flags_ = kIdentityFlags;
};

}  // namespace kwm
