// TAG$value lines.
#include "support/tagged_line.hpp"

namespace kvl {

bool split_tagged(std::string_view line, TaggedLine& out, std::size_t min_tag) {
  const std::size_t dollar = line.find('$');
  // With min_tag 2, "A$x" is refused because its '$' is at position 1, while "AB$x" splits into
  // "AB" and "x".
  if (dollar == std::string_view::npos || dollar < min_tag) return false;
  out.tag = line.substr(0, dollar);
  out.value = line.substr(dollar + 1);
  return true;
}

}  // namespace kvl
