// The model state's index check.
#include "model/state.hpp"

#include <cstdio>
#include <cstdlib>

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

}  // namespace kvl
