// dBASE table helper over shapelib.
#include "support/dbase.hpp"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/fixed_point.hpp"
#include "support/shapelib_io.hpp"

namespace kvl {

namespace {

// Whether the open file is as long as its header says: the header, then
// nRecords records of nRecordLength bytes (an end-of-file mark may follow).
// Every record is read by seeking to it, so moving the position here is
// harmless.
bool holds_its_records(DBFHandle h) {
  if (h->sHooks.FSeek(h->fp, 0, SEEK_END) != 0) return false;
  const auto size = static_cast<std::uint64_t>(h->sHooks.FTell(h->fp));
  const std::uint64_t need = static_cast<std::uint64_t>(h->nHeaderLength) +
                             static_cast<std::uint64_t>(h->nRecords) *
                                 static_cast<std::uint64_t>(h->nRecordLength);
  return h->nRecords >= 0 && size >= need;
}

// The live records of an open table, when some are marked deleted (false
// when none is): each record's first byte is its mark, read a block of
// records at a time.
bool live_records(DBFHandle h, std::vector<int>& live) {
  live.clear();
  const int n = h->nRecords;
  const int len = h->nRecordLength;
  if (n <= 0 || len <= 0) return false;
  const int per_block = std::max(1, (1 << 16) / len);
  std::vector<unsigned char> block(static_cast<std::size_t>(per_block) * static_cast<std::size_t>(len));
  bool any_deleted = false;
  for (int first = 0; first < n; first += per_block) {
    const int count = std::min(per_block, n - first);
    const SAOffset at = static_cast<SAOffset>(h->nHeaderLength) +
                        static_cast<SAOffset>(first) * static_cast<SAOffset>(len);
    if (h->sHooks.FSeek(h->fp, at, SEEK_SET) != 0 ||
        h->sHooks.FRead(block.data(), static_cast<SAOffset>(len), static_cast<SAOffset>(count), h->fp) !=
            static_cast<SAOffset>(count))
      return false;  // left to the reads, which report what they cannot read
    for (int k = 0; k < count; ++k) {
      if (block[static_cast<std::size_t>(k) * static_cast<std::size_t>(len)] == '*') {
        if (!any_deleted) {
          any_deleted = true;
          live.reserve(static_cast<std::size_t>(n));
          for (int j = 0; j < first + k; ++j) live.push_back(j);
        }
      } else if (any_deleted) {
        live.push_back(first + k);
      }
    }
  }
  return any_deleted;
}

// A number in a numeric field, as shapelib writes it: printf's "%*.*f" with
// the field's width and decimals (an integer too, through a double), cut
// to its first `width` characters when longer, which shapelib reports as
// a failed write. print_fixed gives the same characters several times
// faster. A field of another type goes through shapelib's own formatting.
DbfTable::NumberField number_field(DBFHandle h, int field) {
  DbfTable::NumberField f;
  int width = 0, decimals = 0;
  const char type = DBFGetNativeFieldType(h, field);
  if ((type == 'N' || type == 'F') &&
      DBFGetFieldInfo(h, field, nullptr, &width, &decimals) != FTInvalid && width >= 1 &&
      decimals >= 0 && decimals < 80 && h->panFieldOffset[field] + width <= h->nRecordLength) {
    f.offset = h->panFieldOffset[field];
    f.width = width;
    f.decimals = decimals;
  }
  return f;
}

}  // namespace

DbfTable::~DbfTable() { close(); }

bool DbfTable::close() {
  if (h) {
    flush_pending();
    DBFClose(h);
  }
  h = nullptr;
  skips = false;
  live.clear();
  numeric_.clear();
  const bool ok = !write_failed && !tuple_failed_;
  tuple_failed_ = false;
  return ok;
}

void DbfTable::flush_pending() const {
  if (pending_rec_ < 0) return;
  const int rec = pending_rec_;
  pending_rec_ = -1;
  if (!DBFWriteTuple(h, rec, pending_.data())) tuple_failed_ = true;
}

int DbfTable::records() const {
  flush_pending();
  if (skips) return static_cast<int>(live.size());
  return h ? DBFGetRecordCount(h) : 0;
}
int DbfTable::fields() const { return h ? DBFGetFieldCount(h) : 0; }

int DbfTable::read_int(int rec, int field) const {
  flush_pending();
  return DBFReadIntegerAttribute(h, file_record(rec), field);
}
double DbfTable::read_double(int rec, int field) const {
  flush_pending();
  return DBFReadDoubleAttribute(h, file_record(rec), field);
}
std::string DbfTable::read_string(int rec, int field) const {
  flush_pending();
  const char* s = DBFReadStringAttribute(h, file_record(rec), field);
  return s ? std::string(s) : std::string();
}
bool DbfTable::is_null(int rec, int field) const {
  flush_pending();
  return DBFIsAttributeNULL(h, file_record(rec), field) != 0;
}

int DbfTable::field_index(const std::string& name) const {
  return h ? DBFGetFieldIndex(h, name.c_str()) : -1;
}

std::string DbfTable::field_name(int field) const {
  char name[XBASE_FLDNAME_LEN_READ + 1] = {};
  if (!h || DBFGetFieldInfo(h, field, name, nullptr, nullptr) == FTInvalid) return std::string();
  return name;
}

std::string_view DbfTable::read_raw(int rec, int field) const {
  flush_pending();
  if (!h || rec < 0 || rec >= records() || field < 0 || field >= DBFGetFieldCount(h)) return {};
  rec = file_record(rec);
  int width = 0;
  DBFGetFieldInfo(h, field, nullptr, &width, nullptr);
  const int offset = h->panFieldOffset[field];
  const char* raw = DBFReadTuple(h, rec);
  if (!raw || width < 1 || offset < 0 || offset + width > h->nRecordLength) return {};
  return std::string_view(raw + offset, static_cast<std::size_t>(width));
}

DbfNumber dbf_number(std::string_view text, bool whole, double& v) {
  // Writers pad with blanks; some leave NULs.
  const auto pad = [](char c) { return c == ' ' || c == '\0' || c == '\t'; };
  while (!text.empty() && pad(text.front())) text.remove_prefix(1);
  while (!text.empty() && pad(text.back())) text.remove_suffix(1);
  // A field of asterisks is dBASE's empty (null) number.
  if (text.empty() || text.find_first_not_of('*') == std::string_view::npos)
    return DbfNumber::blank;
  // The texts of a real that is not finite, as writers print one: a
  // number all the same, which the caller may refuse.
  if (!whole) {
    std::string_view word = text;
    const bool negative = word.front() == '-';
    if (negative || word.front() == '+') word.remove_prefix(1);
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "nan") {
      v = std::nan("");
      return DbfNumber::ok;
    }
    if (lower == "inf" || lower == "infinity") {
      v = negative ? -HUGE_VAL : HUGE_VAL;
      return DbfNumber::ok;
    }
  }
  // [+-]digits[.digits][(e|E)[+-]digits], with digits on at least one side
  // of the point: checked here, so that strtod meets nothing else (no hex,
  // which it would take).
  std::size_t i = 0, digits = 0;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text[i] == '+' || text[i] == '-') ++i;
  for (; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; i < text.size() && is_digit(text[i]); ++i) ++digits;
  if (digits == 0) return DbfNumber::not_number;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i) ++exp_digits;
    if (exp_digits == 0) return DbfNumber::not_number;
  }
  if (i != text.size()) return DbfNumber::not_number;
  const std::string s(text);
  const double x = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(x)) return DbfNumber::too_large;
  if (whole) {
    if (x != std::trunc(x)) return DbfNumber::not_whole;
    if (x < -2147483648.0 || x > 2147483647.0) return DbfNumber::too_large;
  } else if (std::fabs(x) > static_cast<double>(FLT_MAX)) {
    return DbfNumber::too_large;
  }
  v = x;
  return DbfNumber::ok;
}

const DbfTable::NumberField* DbfTable::numeric_first(int field) {
  if (numeric_.empty() && h) {
    const int n = DBFGetFieldCount(h);
    numeric_.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int k = 0; k < n; ++k) numeric_.push_back(number_field(h, k));
  }
  if (field < 0 || field >= static_cast<int>(numeric_.size())) return nullptr;
  const NumberField& f = numeric_[static_cast<std::size_t>(field)];
  return f.width > 0 ? &f : nullptr;
}

// Makes `rec` the record being written: an existing record as it stands,
// the next new one blank (its deletion mark too).
bool DbfTable::stage_new(int rec) {
  flush_pending();
  const int count = DBFGetRecordCount(h);
  if (rec < 0 || rec > count) return false;
  if (rec < count) {
    const char* raw = DBFReadTuple(h, rec);
    if (!raw) return false;
    pending_.assign(raw, static_cast<std::size_t>(h->nRecordLength));
  } else {
    pending_.assign(static_cast<std::size_t>(h->nRecordLength), ' ');
  }
  pending_rec_ = rec;
  return true;
}

// `num` (len characters) right-aligned in the field, or its first `width`
// characters.
bool DbfTable::put_number(int rec, const NumberField& f, const char* num, int len) {
  if (!stage(rec)) return false;
  char* out = pending_.data() + f.offset;
  const int pad = f.width > len ? f.width - len : 0;
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  std::memcpy(out + pad, num, static_cast<std::size_t>(f.width - pad));
  return len <= f.width;
}

// An integer is exact as a double: its digits, then the decimals as zeros.
// Where it fits, as it nearly always does, it is written in place.
bool DbfTable::write_int(int rec, int field, int v) {
  const NumberField* f = numeric(field);
  if (!f) {
    flush_pending();
    return DBFWriteIntegerAttribute(h, rec, field, v) != 0;
  }
  const int tail = f->decimals > 0 ? f->decimals + 1 : 0;
  const int len = int_text_length(v) + tail;
  if (len > f->width) {
    char num[100];  // at most 11 characters of digits and 79 decimals
    char* end = num + int_text_length(v);
    print_int_before(end, v);
    if (tail > 0) {
      *end++ = '.';
      std::memset(end, '0', static_cast<std::size_t>(f->decimals));
      end += f->decimals;
    }
    return put_number(rec, *f, num, static_cast<int>(end - num));
  }
  if (!stage(rec)) return false;
  char* out = pending_.data() + f->offset;
  std::memset(out, ' ', static_cast<std::size_t>(f->width - len));
  char* end = out + f->width;
  if (tail > 0) {
    std::memset(end - f->decimals, '0', static_cast<std::size_t>(f->decimals));
    end[-tail] = '.';
    end -= tail;
  }
  print_int_before(end, v);
  return true;
}

bool DbfTable::write_double(int rec, int field, double v) {
  const NumberField* f = numeric(field);
  char num[400];
  char* end = f ? print_fixed(num, num + sizeof num, v, f->decimals) : nullptr;
  if (!end) {
    flush_pending();
    return DBFWriteDoubleAttribute(h, rec, field, v) != 0;
  }
  return put_number(rec, *f, num, static_cast<int>(end - num));
}

bool DbfTable::write_string(int rec, int field, const std::string& v) {
  flush_pending();
  return DBFWriteStringAttribute(h, rec, field, v.c_str()) != 0;
}

std::string dbf_base_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t base = (slash == std::string::npos) ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot >= base) return path.substr(0, dot);
  return path;
}

std::string dbf_header_fault(const std::string& path) {
  // The file as shapelib finds it: the name less its extension, then .dbf
  // or .DBF.
  const std::string base = dbf_base_name(path);
  std::FILE* f = std::fopen((base + ".dbf").c_str(), "rb");
  if (!f) f = std::fopen((base + ".DBF").c_str(), "rb");
  if (!f) return {};
  std::vector<unsigned char> head;
  unsigned char buf[4096];
  std::size_t got;
  while (head.size() < 65536 + 32 && (got = std::fread(buf, 1, sizeof buf, f)) > 0)
    head.insert(head.end(), buf, buf + got);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  const std::string bytes = " (" + std::to_string(size) + " bytes)";
  if (head.size() < 32) return "the file is shorter than a dBASE header" + bytes;
  const unsigned header_len = head[8] | (head[9] << 8u);
  const unsigned record_len = head[10] | (head[11] << 8u);
  if (header_len < 32)
    return "header length " + std::to_string(header_len) + " is shorter than a dBASE header";
  if (static_cast<long>(header_len) > size)
    return "header length " + std::to_string(header_len) + " runs past the end of the file" + bytes;
  // The field descriptors, 32 bytes each, up to the terminator.
  unsigned end = 1;  // a record begins with its deletion mark
  const unsigned nfields = (header_len - 32) / 32;
  for (unsigned k = 0; k < nfields; ++k) {
    const unsigned char* d = head.data() + 32 + 32 * k;
    if (d[0] == 0x0D) break;
    char name[12] = {};
    std::memcpy(name, d, 11);
    const unsigned width = d[16];
    end += width;
    if (end > record_len)
      return "field " + std::string(name) + " of width " + std::to_string(width) + " ends at byte " +
             std::to_string(end) + ", past the record length " + std::to_string(record_len);
  }
  if (end != record_len)
    return "record length " + std::to_string(record_len) + " does not match its fields (" +
           std::to_string(end) + " bytes with the deletion mark)";
  return {};
}

bool dbf_open_read(DbfTable& t, const std::string& path, DbfOpenFault* fault, std::string* why) {
  DbfOpenFault st = DbfOpenFault::none;
  t.close();
  t.write_failed = false;
  // A header that does not describe the file would have its values read
  // from the wrong bytes, or the table refused without a reason.
  std::string bad = dbf_header_fault(path);
  if (!bad.empty()) {
    st = DbfOpenFault::bad_header;
  } else if (!(t.h = DBFOpen(path.c_str(), "rb"))) {
    st = DbfOpenFault::cannot_open;
  } else if (!holds_its_records(t.h)) {
    t.close();
    st = DbfOpenFault::short_file;
  } else {
    t.skips = live_records(t.h, t.live);
  }
  if (fault) *fault = st;
  if (why) *why = bad;
  return st == DbfOpenFault::none;
}

bool dbf_create(DbfTable& t, const std::string& path, std::span<const DbfField> fields) {
  t.close();
  t.write_failed = false;
  // The code page mark DBFCreate gives a new table.
  t.h = create_watched(&t.write_failed,
                       [&](SAHooks* hooks) { return DBFCreateLL(path.c_str(), "LDID/87", hooks); });
  if (!t.h) return false;
  for (const DbfField& f : fields) {
    // The native type letter is written as given, so 'N' and 'F' stay apart.
    if (DBFAddNativeFieldType(t.h, f.name.c_str(), f.type, f.width, f.decimals) < 0) {
      t.close();
      return false;
    }
  }
  return true;
}

}  // namespace kvl
