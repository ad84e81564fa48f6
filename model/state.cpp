// The model state's index check and its zero-filled pages.
#include "model/state.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace kvl {

void index_fault(int index, int lo, int hi) {
  std::fprintf(stderr, "korvel: array index %d outside %d..%d\n", index, lo, hi);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_print_stack_trace();
#endif
  std::fflush(stderr);
  std::abort();
}

#if defined(__unix__) && defined(MAP_ANONYMOUS)
// Anonymous pages: zeros, given by the system only where they are touched.
void* zeroed_pages(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}
void free_zeroed_pages(void* p, std::size_t bytes) {
  if (p) munmap(p, bytes);
}
#else
void* zeroed_pages(std::size_t bytes) {
  void* p = std::calloc(bytes, 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void free_zeroed_pages(void* p, std::size_t) { std::free(p); }
#endif

}  // namespace kvl
