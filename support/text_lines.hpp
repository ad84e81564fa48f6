// The line reader of the model's text input files (boundary conditions,
// baseflow, downstream stage). A line is read as at most `max_len`
// characters (the rest of a longer line is dropped); an all-blank line is
// skipped; a line whose first character is '#' is a comment; a '#' further
// right cuts the line there and a line left blank by the cut is skipped.
// `line_no` counts every line read, comments and blank lines included, so
// messages can name the line a user sees in an editor.
#pragma once
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/free_format.hpp"

namespace kvl {

struct TextReader {
  // Read only through the tr_ routines: they take its bytes a block at a
  // time into `ahead`. A reader set up without tr_open starts with an
  // empty block.
  std::FILE* fp = nullptr;
  int line_no = 0;          // lines read so far
  std::size_t max_len = 256;
  std::string last;         // the last raw line returned
  bool has_last = false;
  bool pushed = false;      // next read returns `last` again
  std::string refused;      // the value that made the last read `bad`, else empty
  std::vector<char> ahead;  // bytes read from fp and not yet returned: [ahead_pos, ahead_end)
  std::size_t ahead_pos = 0, ahead_end = 0;
};

// Opens `path` for reading; false when it cannot be opened. A directory
// opens, and then reads as an empty file: a reader that must not take it
// for one asks tr_is_directory.
bool tr_open(TextReader& r, const std::string& path, std::size_t max_len = 256);

// Whether the open file is a directory.
bool tr_is_directory(const TextReader& r);

// ": it is a directory" when the file tr_open opened is one, for the
// reader's open message; empty otherwise.
std::string tr_open_note(const TextReader& r);

// Whether an open stream is a directory.
bool is_directory(std::FILE* fp);
void tr_close(TextReader& r);

// The next physical line, without its line end (a trailing CR belongs to the
// line end), cut to max_len. False at the end of the file.
bool tr_read_raw(TextReader& r, std::string& line);

// The next data line under the comment and blank-line rules. False at the
// end of the file.
bool tr_next_data(TextReader& r, std::string& line);

// Steps back one line: the next read returns the last line again and the
// line count steps back with it.
void tr_push_back(TextReader& r);

enum class ReadStatus { ok, eof, bad };

// Reads every item from one data line: fewer values than items, or a value
// that is not a number, is `bad` (`refused` then holds the value, or
// nothing when the line was short).
ReadStatus tr_read_line(TextReader& r, std::initializer_list<FreeItem> items);

// Reads the items from as many data lines as they need (values may continue
// on the next line; extra values on the last line are ignored).
ReadStatus tr_read_values(TextReader& r, std::initializer_list<FreeItem> items);

}  // namespace kvl
