// LevelArray: the vector type of a level's big arrays.
//
// Refining a level is mostly writing memory the process has never touched:
// a level of a million faces fills a few hundred megabytes, and with 4 KB
// pages the page faults alone took about half of the refinement's time. Blocks
// of 2 MB and more are therefore placed on 2 MB boundaries and offered to the
// kernel for huge pages (madvise), which takes the number of faults down by a
// factor of 512 where the kernel grants them; where it does not, nothing is
// lost. Smaller blocks come from malloc as usual.
//
// Growing a LevelArray with resize() default-initialises the new elements:
// plain integers and index records are left unset rather than zeroed first,
// since the refinement writes every element of the arrays it sizes (zeroing
// them was a tenth of a level's build). Code that resizes one must write every
// new element; assign() and the value forms of resize() still set them.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace kwm::subdiv {

namespace detail {
// Allocates `bytes` (see above); throws std::bad_alloc when memory ran out.
void* allocateLevelBlock(std::size_t bytes);
void freeLevelBlock(void* p) noexcept;
}  // namespace detail

template <class T>
struct LevelAllocator {
  using value_type = T;

  LevelAllocator() = default;
  template <class U>
  LevelAllocator(const LevelAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(detail::allocateLevelBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { detail::freeLevelBlock(p); }

  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      ::new (static_cast<void*>(p)) U;
    } else {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  }

  template <class U>
  friend bool operator==(const LevelAllocator&, const LevelAllocator<U>&) {
    return true;
  }
};

template <class T>
using LevelArray = std::vector<T, LevelAllocator<T>>;

}  // namespace kwm::subdiv
