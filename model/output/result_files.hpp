// Result text files held open through a storm event.
//
// The line writers append to the same time-series, profile, cross-section
// and size-class files at every written step; a network charted at every
// node once spent more time opening and closing them than computing its
// flow. So each such file is opened (for appending) at its first line of an
// event and stays open until the event's last step closes it. Its lines
// gather in the file's own buffer and go to the file a chunk or more at a
// time: every write but a file's first and last ends on a multiple of the
// chunk in the file, so that the system takes whole, aligned pages of it
// at once (small writes that straddle pages cost it several times as much,
// each page found, filled in part and found again).
//
// The time series of a network charted at every node write a line to
// hundreds of files at every step. Formatted into each file's buffer as
// the steps come, they touched a few bytes of hundreds of buffers in turn,
// each out of the processor's caches by then. So a held time-series file's
// lines wait as values instead: each step adds the values of all its lines
// to one store, side by side, and every so many steps (and at the event's
// end) the lines are formatted file by file, each file's run of lines
// written at once (series_step, series_line, write_series).
//
// What a step writes reaches the file when a chunk is full, at those
// batches, when the event ends, or when the process exits: exit writes
// what is held and closes every held file, so a run ended by a fatal stop
// keeps every line written before it. A write that fails may therefore
// show only at a later line or at the close; either is reported by the
// writer, so that the run ends without its success marker.
//
// At most as many files are held as the process may open, less a reserve
// for the model's other files; a file beyond that is opened and closed
// within each call, as every result file once was, and its lines are
// written at once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
  int len = -1;                // no text yet
  std::uint64_t word[2] = {};  // the text, as sharp_g gives it
};

// The most characters one value column takes: a tab and any "%#G" text.
inline constexpr std::size_t kValueRoom = 17;
// The most characters the leading fields of a time-series line take (see
// mp_text.cpp), a multiple of 16.
inline constexpr std::size_t kLeadRoom = 192;

// Writes a tab and the "%#G" text of each of the n values from p, which
// has room for kValueRoom characters per value, and returns the end. With
// `kept` (n texts, one per column), a value whose bits are those of its
// column's last value takes the text kept for it.
char* put_value_texts(char* p, const float* values, std::size_t n, ValueText* kept = nullptr);

class ResultFile {
 public:
  // The most text one line may ask room for (room); a longer text given to
  // put is written through.
  static constexpr std::size_t kLineRoom = 1024;

  ResultFile() = default;
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;
  ResultFile(ResultFile&& o) noexcept
      : fd_(std::exchange(o.fd_, -1)),
        held_(o.held_),
        failed_(o.failed_),
        node_(o.node_),
        at_(o.at_),
        fill_(o.fill_),
        cap_(o.cap_),
        buf_(std::move(o.buf_)),
        texts_(std::move(o.texts_)) {}
  ~ResultFile();

  // True while the file is open: held since an earlier line of the event.
  bool is_open() const { return fd_ >= 0; }
  // Whether the open file stays open through the event.
  bool held() const { return held_; }
  // Opens `path` for appending; false when it cannot be opened.
  bool open(const std::string& path);
  // Appends the text; false when a write failed (possibly that of earlier
  // lines that the buffer held).
  bool put(std::string_view text);
  // Room for n characters (at most kLineRoom) after the text held: a line
  // is formatted into it and taken by commit, which is handed its end.
  // Making the room may write out earlier lines; commit then tells whether
  // that write failed.
  char* room(std::size_t n);
  bool commit(const char* end);
  // A run of lines at once (a batch of time-series lines): `text` is the
  // text the file holds back (held_text) followed by the lines. It is
  // written out to its last chunk boundary in one write, and the rest is
  // held back. False when the write failed.
  std::string_view held_text() const { return {buf_.get(), fill_}; }
  bool put_run(std::string_view text);
  // Ends the lines of one call: a file that is not held is closed now.
  // False when that close found a write that failed.
  bool end_call();
  // Writes out what is held and closes the file; false when a write
  // failed there.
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
  // Writes the first n characters held and keeps the rest; false when the
  // write failed (the n characters are dropped).
  bool write_out(std::size_t n);
  // Room for n more characters after the fill_ held.
  void reserve(std::size_t n);

  int fd_ = -1;
  bool held_ = false;
  bool failed_ = false;  // a write failed in room since the last commit
  int node_ = 0;
  long long at_ = 0;  // file offset of the first character held
  std::size_t fill_ = 0, cap_ = 0;
  std::unique_ptr<char[]> buf_;
  std::vector<ValueText> texts_;
};

// The files of nodes 1 to IPND of a time-series, cross-section or
// size-class writer under `prefix`, by node number (at(n) also makes n the
// node the file's warnings name). A prefix other than the one the kind's
// files were opened under writes the time-series lines held back and
// closes the kind's files first.
class NodeResultFiles {
 public:
  explicit NodeResultFiles(ResultFile* files) : files_(files) {}
  ResultFile& at(int n);

 private:
  ResultFile* files_;
};
NodeResultFiles node_result_files(ResultKind kind, const std::string& prefix);

// The file of a profile chart, by its path: two charts over the same first
// and last node share it.
ResultFile& profile_result_file(const std::string& path);

// The warning of a line that could not be written to a file of `kind`:
// the writer's, naming the node and the event.
using ResultWarning = void (*)(ResultKind kind, int node, int event);

// Time-series lines held back (see the top of this file), for the held
// files of the time-series writer's current prefix (node_result_files).
// series_step starts the lines of one step of storm event `event`: `lead`
// the step's leading fields, `ncols` values a line (the same through an
// event; the lines held are written first where it changes). series_line
// adds node n's line of ncols values, its file open and held; nodes in
// increasing order within a step. write_series writes every line held, each file's in step
// order; false when a line could not be written (`warn`, when given, is
// called for each). series_due tells when enough steps are held to write
// them.
void series_step(std::string_view lead, std::size_t ncols, int event, ResultWarning warn);
void series_line(int n, const float* values);
bool series_due();
bool write_series(ResultWarning warn);

// Writes the time-series lines held back and closes every held file, at
// the last step of an event. For a write or close that fails `warn` (when
// given) is called with the file's kind and node, to print its writer's
// warning. False when some write or close failed.
bool close_result_files(ResultWarning warn, int event);

}  // namespace kvl
