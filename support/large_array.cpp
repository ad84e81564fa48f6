// Huge pages and prefaulting for large arrays.
#include "support/large_array.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kvl {

void prepare_large(void* p, std::size_t bytes) {
#if defined(__linux__)
  // Small arrays are left to the allocator: they may share pages.
  constexpr std::size_t kSmallest = 256 * 1024;
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  if (!p || bytes < kSmallest) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t end = start + bytes;
  // Only whole pages inside the array: its neighbours are not ours.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  if (last <= first) return;
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t hfirst = (start + kHuge - 1) / kHuge * kHuge;
  const std::uintptr_t hlast = end / kHuge * kHuge;
  if (hlast > hfirst) ::madvise(reinterpret_cast<void*>(hfirst), hlast - hfirst, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
#else
  (void)p;
  (void)bytes;
#endif
}

}  // namespace kvl
