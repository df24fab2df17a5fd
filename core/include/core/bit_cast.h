#pragma once
// kwm::bitCast: the bits of one trivially copyable value read as another type of
// the same size, usable in constant expressions. The WebAssembly build's C++
// library (libc++ 13) has no std::bit_cast; both of our compilers have the
// builtin it is made from, so one form serves every build.

#include <type_traits>

namespace kwm {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bitCast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace kwm
