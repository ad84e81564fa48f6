// File hooks for the tables and shapefiles the suite writes through
// shapelib. They do two things shapelib's own hooks do not:
//
//  - Every write, flush, seek or close that fails raises a flag that the
//    writer checks when it closes the file, so that a full disk or a file
//    size limit ends in a message instead of a cut-short file taken for a
//    whole one. shapelib itself does not test most of its writes.
//  - shapelib seeks before every record it writes, and back over the
//    end-of-file mark it wrote after the last one; here records go out
//    through one large buffer instead of a seek, a reread and a write
//    system call each. The bytes written and their places are the same.
#pragma once
#include <shapefil.h>

#include <utility>

namespace kvl {

namespace shapelib_io {

// The flag that files opened by the hooks raise while a WatchScope lives.
bool* current_flag();
void set_current_flag(bool* flag);

// Hooks whose FOpen ties each file to the current flag.
SAHooks watched_hooks();

}  // namespace shapelib_io

// Calls `create` (a shapelib call given the hooks, such as
// DBFCreateLL(name, "LDID/87", hooks)) with hooks whose files raise
// `*failed` when an operation on them fails. `*failed` must outlive every
// file the call opens; shapelib keeps the hooks with its handle, so the
// later writes and the close report to it too.
template <class Create>
auto create_watched(bool* failed, Create&& create) {
  bool* const saved = shapelib_io::current_flag();
  shapelib_io::set_current_flag(failed);
  SAHooks hooks = shapelib_io::watched_hooks();
  auto handle = std::forward<Create>(create)(&hooks);
  shapelib_io::set_current_flag(saved);
  return handle;
}

}  // namespace kvl
