// Result text files held open through a storm event.
//
// The line writers append to the same time-series, profile, cross-section
// and size-class files at every written step; a network charted at every
// node once spent more time opening and closing them than computing its
// flow. So each such file is opened (for appending) at its first line of an
// event and stays open, written through its own stdio buffer, until the
// event's last step closes it. What a step writes reaches the file when the
// buffer fills, when the event ends, or when the process exits: exit
// flushes every open stream, so a run ended by a fatal stop keeps every
// line written before it. A write that fails may therefore show only at a
// later line or at the close; either is reported by the writer, so that the
// run ends without its success marker.
//
// At most as many files are held as the process may open, less a reserve
// for the model's other files; a file beyond that is opened and closed
// within each call, as every result file once was.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kvl {

// The files that stay open through an event, by the writer that appends to
// them.
enum class ResultKind { ts, pr, cs, sz };

// The text of a value written to a file, kept for the next value written in
// the same column: at most nodes of a large network a value is, most of the
// time, what it was at the step before (at rest, or not yet reached by the
// storm), and copying its text spares formatting it again. The text depends
// on the value's bits alone.
struct ValueText {
  std::uint32_t bits = 0;
  int len = -1;  // no text yet
  char text[16];
};

class ResultFile {
 public:
  ResultFile() = default;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ResultFile(ResultFile&& o) noexcept
      : f_(o.f_), held_(o.held_), node_(o.node_), texts_(std::move(o.texts_)) {
    o.f_ = nullptr;
  }
  ~ResultFile();

  // True while the file is open: held since an earlier line of the event.
  bool is_open() const { return f_ != nullptr; }
  // Opens `path` for appending; false when it cannot be opened.
  bool open(const std::string& path);
  // Appends the text; false when the write failed (possibly the flush of
  // earlier lines that the buffer held).
  bool put(const std::string& text);
  // Ends the lines of one call: a file that is not held is closed now.
  // False when that close found a write that failed.
  bool end_call();
  // Closes the file; false when the close found a write that failed.
  bool close();

  // The node the file's warnings name: the node of a node file, the last
  // node of a profile chart.
  int node() const { return node_; }
  void set_node(int n) { node_ = n; }

  // The kept texts of the file's `ncols` value columns (ValueText); a new
  // column count starts them afresh.
  ValueText* kept_texts(std::size_t ncols) {
    if (texts_.size() != ncols) texts_.assign(ncols, ValueText{});
    return texts_.data();
  }

 private:
  std::FILE* f_ = nullptr;
  bool held_ = false;
  int node_ = 0;
  std::vector<ValueText> texts_;
};

// The file of node n (1 to IPND) of a time-series, cross-section or
// size-class writer under `prefix`. A prefix other than the one the kind's
// files were opened under closes them first.
ResultFile& node_result_file(ResultKind kind, const std::string& prefix, int n);

// The file of a profile chart, by its path: two charts over the same first
// and last node share it.
ResultFile& profile_result_file(const std::string& path);

// Closes every held file, at the last step of an event. For a close that
// finds a failed write `warn` (when given) is called with the file's kind
// and node, to print its writer's warning. False when some close failed.
bool close_result_files(void (*warn)(ResultKind kind, int node, int event), int event);

}  // namespace kvl
