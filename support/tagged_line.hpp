// Setting lines written as TAG$value, as in the project file and the DEM
// header file: the tag is the text before the first '$' of the line, the
// value everything after it (a further '$' belongs to the value). Blanks
// around either belong to it; each reader trims, upper-cases or converts
// as its format says.
#pragma once
#include <cstddef>
#include <string_view>

namespace kvl {

struct TaggedLine {
  std::string_view tag;
  std::string_view value;
};

// Splits `line` at its first '$'. False when there is none, or when it
// stands before position `min_tag` (a tag shorter than that is no tag).
bool split_tagged(std::string_view line, TaggedLine& out, std::size_t min_tag = 0);

}  // namespace kvl
