// Large arrays (rasters, the tables of a large network) set up in one step.
//
// The first write to each 4 KB page of fresh memory costs a page fault; a
// run over a large network touches some 150 MB, and on hosts where a fault
// is dear (virtual machines) the faults alone took a quarter of the run.
// The memory of a large array is therefore asked for in huge pages where
// the system offers them, and made present in one call before it is
// filled. Elsewhere this is an ordinary assign.
#pragma once
#include <cstddef>
#include <vector>

namespace kvl {

// Prepares `bytes` of fresh memory at `p` for being filled whole: huge
// pages and one call that makes the pages present, where the system offers
// them. A hint only: it never fails and never changes the contents.
void prepare_large(void* p, std::size_t bytes);

// v = n copies of `value`, in memory prepared as above. Throws what
// std::vector throws when the memory cannot be had.
template <class T>
void assign_large(std::vector<T>& v, std::size_t n, const T& value) {
  std::vector<T> fresh;
  fresh.reserve(n);
  prepare_large(fresh.data(), n * sizeof(T));
  fresh.assign(n, value);  // within the capacity reserved: no new memory
  v.swap(fresh);
}

}  // namespace kvl
