// Initial-conditions files of the three kinds: writing the state reached
// by an initial-condition pass and reading it back.
#include "model/input/ic_files.hpp"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "model/error/err_handler.hpp"
#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/fortran_format.hpp"
#include "support/free_format.hpp"
#include "support/table_layouts.hpp"
#include "support/text_lines.hpp"
#include "support/unformatted.hpp"

namespace kvl {

namespace {

constexpr const char* kUnknownType = "Unknown type for the Initial Conditions file";
constexpr const char* kEof = "Error reading Initial Conditions file. End of file encountered.";
// Each triple of record 3 is packed with no gaps: a 4-byte node number at offset 0, depth at 4 and
// discharge at 8. So n nodes need exactly 12·n bytes, for example 240 bytes for 20 nodes.
constexpr std::size_t kTripleBytes = 12;  // node number, depth, discharge

// Converts an int slot or count to a vector index or size.
std::size_t sz(int k) { return static_cast<std::size_t>(k); }

// Appends one record to the four parallel vectors so they stay equal in length. The argument order
// is discharge before depth, while both binary and text layouts store depth first.
void add(IcRecords& r, int id, int node, float q, float h) {
  r.id.push_back(id);
  r.node.push_back(node);
  r.q.push_back(q);
  r.h.push_back(h);
}

// Gives the number of records actually stored, leaving out the placeholder at slot 0. This can
// differ from r.count when a reader returns early or caps the table.
int held(const IcRecords& r) { return static_cast<int>(r.node.size()) - 1; }

// Values of a text file read one after the other across its lines.
struct ValueStream {
  TextReader in;
  std::string line;
  std::vector<std::string_view> toks;
  // Index of the next unread token in toks; once it reaches toks.size(), the next data line is
  // fetched.
  std::size_t next = 0;
};

// Fills the given variables in order, pulling further data lines as tokens run out. One call may
// span several lines or stop mid-line, leaving the rest for the next call. Running out of lines
// ends the run with kEof.
void next_values(const char* routine, ValueStream& s, std::initializer_list<FreeItem> items) {
  std::size_t filled = 0;
  while (filled < items.size()) {
    if (s.next >= s.toks.size()) {
      if (!tr_next_data(s.in, s.line)) err_handler(routine, kEof);
      s.toks = ff_tokens(s.line);
      s.next = 0;
    }
    // ff_fill advances both s.next and filled. On a bad value s.next is left at the offending
    // token, which the message quotes along with the line number.
    if (ff_fill(s.toks, &s.next, items.begin(), items.size(), &filled) == FreeStatus::bad_value)
      err_handler(routine, "Error reading Initial Conditions file, at line" +
                               fmt_i(s.in.line_no, 5) + ff_overflow_note(s.toks[s.next]));
  }
}

// Never returns, because err_handler ends the process, so callers go on to use the file without
// another check.
[[noreturn]] void cannot_open(const char* routine, const std::string& name) {
  err_handler(routine, "Error opening Initial Conditions file," + name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Type 0: dBASE table.

void db_ic_out(const std::string& name, const IcRecords& r) {
  DbfTable t;
  if (!dbf_create(t, name, table_layout(TableCode::IC).fields))
    fatal_exitf(stderr, 1, "db_ic_out: Unable to create dbf file: %s\n", name.c_str());
  for (int k = 1; k <= held(r); ++k) {
    // Slots are 1-based but dBASE records are 0-based, so slot k is written to record k-1.
    const int rec = k - 1;
    t.write_int(rec, ic::ID, r.id[sz(k)]);
    t.write_int(rec, ic::FRMNDN, r.node[sz(k)]);
    t.write_double(rec, ic::Q, r.q[sz(k)]);
    t.write_double(rec, ic::H, r.h[sz(k)]);
  }
  // A full disk shows here at the latest; the next run would read a cut
  // table.
  if (!t.close()) fatal_exitf(stderr, 1, "db_ic_out: Unable to write dbf file: %s\n", name.c_str());
}

void db_ic_in(const std::string& name, IcRecords& r, int capacity) {
  DbfTable t;
  DbfOpenFault fault;
  std::string why;
  if (!dbf_open_read(t, name, &fault, &why)) {
    if (fault == DbfOpenFault::bad_header)
      fatal_exitf(stderr, 1, "db_ic_in: Table %s: %s.\n", name.c_str(), why.c_str());
    if (fault == DbfOpenFault::short_file)
      fatal_exitf(stderr, 1, "db_ic_in: Table %s holds fewer records than its header counts.\n",
                  name.c_str());
    fatal_exitf(stderr, 1, "db_ic_in: Unable to open dbf file: %s\n", name.c_str());
  }
  // Field problems exit with status 2, while the open failures above exit with status 1.
  if (t.fields() <= 0) fatal_exitf(stderr, 2, "db_ic_in: Table %s has no fields.\n", name.c_str());
  if (t.fields() < table_layout(TableCode::IC).read_fields)
    fatal_exitf(stderr, 2, "db_ic_in: Table %s has incorrect number of fields.\n", name.c_str());
  // Clears any previous contents so that the placeholder at slot 0 is the only entry before
  // reading.
  r = IcRecords{};
  // count keeps the table's full record count even when fewer records are read, so db_w_ic_in can
  // still reject a table larger than the network. For example, 5000 records with capacity 4000
  // give count 5000 and 4000 held.
  r.count = t.records();
  const int n = r.count < capacity ? r.count : capacity;
  for (int rec = 0; rec < n; ++rec)
    add(r, t.read_int(rec, ic::ID), t.read_int(rec, ic::FRMNDN),
        static_cast<float>(t.read_double(rec, ic::Q)), static_cast<float>(t.read_double(rec, ic::H)));
}

// ---------------------------------------------------------------------------
// Type 1: unformatted records.

void db_ic_unf_out(const std::string& name, const IcRecords& r) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) err_handler("db_ic_unf_out", "Error creating Initial Conditions file," + name);
  unsigned char word[4];
  // Record 1 is the integer 1 and record 2 the node count, each a 4-byte little-endian word in its
  // own record.
  put_i32le(word, 1);
  bool ok = uf_write_record(f, word, 4);
  put_i32le(word, held(r));
  ok = ok && uf_write_record(f, word, 4);
  // The triples are gathered into one buffer so that all nodes go out as the single record 3.
  std::vector<unsigned char> triples(sz(held(r)) * kTripleBytes);
  for (int k = 1; k <= held(r); ++k) {
    unsigned char* p = triples.data() + sz(k - 1) * kTripleBytes;
    put_i32le(p, r.node[sz(k)]);
    put_f32le(p + 4, r.h[sz(k)]);
    put_f32le(p + 8, r.q[sz(k)]);
  }
  ok = ok && uf_write_record(f, triples.data(), static_cast<std::uint32_t>(triples.size()));
  // fclose is checked too, since buffered data may fail to reach the disk only when the file is
  // closed.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) err_handler("db_ic_unf_out", "Error writing Initial Conditions file," + name);
}

void db_ic_unf_in(const std::string& name, IcRecords& r, int nd_count) {
  r = IcRecords{};
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) cannot_open("db_ic_unf_in", name);
  std::vector<unsigned char> rec;
  // Reads the next record, closing the file and ending the run if the read fails or the record is
  // shorter than at_least bytes.
  auto next = [&](std::size_t at_least) {
    const RecStatus st = uf_read_record(f, rec);
    if (st != RecStatus::ok || rec.size() < at_least) {
      std::fclose(f);
      err_handler("db_ic_unf_in", kEof);
    }
  };
  next(4);  // the integer 1, not used
  next(4);
  r.count = get_i32le(rec.data());
  // A count that differs from nd_count leaves the triples unread; the caller then sees r.count and
  // refuses the file.
  if (r.count != nd_count) {
    std::fclose(f);
    return;
  }
  // The triples record is read only once its length is known to fit the
  // network, and it is read whole: a shorter one is refused.
  next(0);
  std::fclose(f);
  // The length must match exactly: a count of 3 needs 36 bytes, so a record of 24 or 48 bytes is
  // refused.
  if (rec.size() != sz(r.count) * kTripleBytes)
    err_handler("db_w_ic_in", "Record 3 of the Initial Conditions file does not hold" +
                                  fmt_i(r.count, 6) + " nodes");
  for (int k = 1; k <= r.count; ++k) {
    const unsigned char* p = rec.data() + sz(k - 1) * kTripleBytes;
    const int node = get_i32le(p);
    // Records are stored in file order with id k. Depth sits at offset 4 and discharge at 8, hence
    // the reads in swapped order into add.
    add(r, k, node, get_f32le(p + 8), get_f32le(p + 4));
  }
}

// ---------------------------------------------------------------------------
// Type 2: text.

void db_ic_txt_out(const std::string& name, const IcRecords& r) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) err_handler("db_ic_txt_out", "Error creating Initial Conditions file," + name);
  // The two header lines hold 1 and the node count as I5. Each node line then holds node (I5),
  // depth and discharge (F15.4); node 7 with depth 1.5 gives "    7" followed by "
  // 1.5000".
  std::string out = fmt_i(1, 5) + "\n" + fmt_i(held(r), 5) + "\n";
  for (int k = 1; k <= held(r); ++k)
    out += fmt_i(r.node[sz(k)], 5) + fmt_f(r.h[sz(k)], 15, 4) + fmt_f(r.q[sz(k)], 15, 4) + "\n";
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !ok)
    err_handler("db_ic_txt_out", "Error writing Initial Conditions file," + name);
}

void db_ic_txt_in(const std::string& name, IcRecords& r, int nd_count) {
  r = IcRecords{};
  ValueStream s;
  // Lines are not cut: the values may be spaced in any way.
  if (!tr_open(s.in, name, std::size_t{1} << 20)) cannot_open("db_ic_txt_in", name);
  // The leading 1 is read only to step past it; its value is not checked.
  int one = 0;
  next_values("db_ic_txt_in", s, {item(one)});
  next_values("db_ic_txt_in", s, {item(r.count)});
  // Same early return as the unformatted reader when the count differs, leaving the node lines
  // unread.
  if (r.count != nd_count) return;
  for (int k = 1; k <= r.count; ++k) {
    int node = 0;
    float h = 0.0f, q = 0.0f;
    next_values("db_ic_txt_in", s, {item(node), item(h), item(q)});
    add(r, k, node, q, h);
  }
}

// ---------------------------------------------------------------------------

void dbicout(const std::string& file, int type, int nd_count, const NodeArray<float>& ND_DEPTH,
             const NodeArray<float>& ND_Q) {
  // The type is checked before any file is opened, so a bad type leaves an existing file of that
  // name untouched.
  if (type < 0 || type > 2) err_handler("dbicout", kUnknownType);
  const std::string name(trim_trailing(file));
  IcRecords r;
  r.count = nd_count;
  // Record k holds node k, with the id and the node number equal.
  for (int k = 1; k <= nd_count; ++k) add(r, k, k, ND_Q[sz(k)], ND_DEPTH[sz(k)]);
  if (type == 0) db_ic_out(name, r);
  else if (type == 1) db_ic_unf_out(name, r);
  else db_ic_txt_out(name, r);
}

void db_w_ic_in(const std::string& file, int type, int nd_count, NodeArray<float>& ND_DEPTH,
                NodeArray<float>& ND_Q) {
  if (type < 0 || type > 2) err_handler("db_w_ic_in", kUnknownType);
  const std::string name(trim_trailing(file));
  IcRecords r;
  // The dBASE reader is capped at IPND records; the other two read only when the file's count
  // equals nd_count.
  if (type == 0) db_ic_in(name, r, IPND);
  else if (type == 1) db_ic_unf_in(name, r, nd_count);
  else db_ic_txt_in(name, r, nd_count);

  // This one check rejects both the early returns of types 1 and 2 and a dBASE table whose record
  // count differs.
  if (r.count != nd_count)
    err_handler("db_w_ic_in",
                "Number of records in Initial Conditions file does not match number of nodes in the "
                "network");
  // Every node once: a node left out would start dry, a node outside the
  // network has no slot.
  std::vector<int> seen(sz(nd_count) + 1, 0);
  // seen holds the record number that first named each node, with 0 meaning not yet named; since
  // records start at 1, 0 is never a record number.
  for (int k = 1; k <= held(r); ++k) {
    const int node = r.node[sz(k)];
    if (node < 1 || node > nd_count)
      err_handler("db_w_ic_in", "Node number" + fmt_i(node, 6) +
                                    " in Initial Conditions file outside 1 to" + fmt_i(nd_count, 5));
    if (seen[sz(node)] != 0)
      err_handler("db_w_ic_in", "Node number" + fmt_i(node, 5) +
                                    " given twice in Initial Conditions file, records" +
                                    fmt_i(seen[sz(node)], 5) + " and" + fmt_i(k, 5));
    seen[sz(node)] = k;
  }
  // A node with no depth has no section to carry its discharge: the run
  // would break down at its first step, far from the cause. A blank depth
  // of a table reads as 0.
  for (int k = 1; k <= held(r); ++k) {
    const float h = r.h[sz(k)], q = r.q[sz(k)];
    const std::string at = " at node" + fmt_i(r.node[sz(k)], 5) + " (record" + fmt_i(k, 5) +
                           ") of Initial Conditions file " + name;
    // !(h > 0) also catches NaN, which compares false. Positive infinity passes that test, so it
    // is checked separately.
    if (!(h > 0.0f) || std::isinf(h))
      err_handler("db_w_ic_in", "Depth " + fmt_g(h) + " not above 0" + at);
    if (!std::isfinite(q)) err_handler("db_w_ic_in", "Discharge " + fmt_g(q) + " not finite" + at);
  }
  // Every check above runs before this loop, so values are placed by node number only once all
  // records have passed.
  for (int k = 1; k <= held(r); ++k) {
    const std::size_t n = sz(r.node[sz(k)]);
    ND_Q[n] = r.q[sz(k)];
    ND_DEPTH[n] = r.h[sz(k)];
  }
}

}  // namespace kvl
