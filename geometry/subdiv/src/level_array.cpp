#include "subdiv/level_array.h"

#include <sys/mman.h>

namespace kwm::subdiv::detail {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* allocateLevelBlock(std::size_t bytes) {
  if (bytes < kHugePage) {
    void* p = std::malloc(bytes == 0 ? 1 : bytes);
    if (!p) throw std::bad_alloc();
    return p;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  if (rounded < bytes) throw std::bad_alloc();
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (!p) throw std::bad_alloc();
  // Only a hint: refused or unsupported, the block stays on small pages.
  static_cast<void>(madvise(p, rounded, MADV_HUGEPAGE));
  return p;
}

void freeLevelBlock(void* p) noexcept { std::free(p); }

}  // namespace kwm::subdiv::detail
