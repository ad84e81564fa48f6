// dBASE tables through shapelib: create a table with its fields, write
// integer, real and text attributes, open a table and read attributes by
// field position. Records and fields are numbered from 0, as in shapelib.
// A table is named by its base name less anything from the base name's last
// period on, with the extension .dbf.
#pragma once
#include <shapefil.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvl {

struct DbfField {
  std::string name;   // at most 10 characters
  char type;          // the dBASE type letter: 'N' number, 'F' float, 'C' text
  int width;
  int decimals;
};

// An open table; closed by its destructor.
//
// Numbers written to numeric fields collect in the record being written,
// which goes to shapelib whole (DBFWriteTuple) when another record is
// written, a value is read, or the table is closed; the bytes are those
// shapelib's own attribute writes give. Records are written in order: the
// next record of a table is at most its record count.
struct DbfTable {
  DBFHandle h = nullptr;
  // A table opened for reading is read as a dBASE reader reads one: the
  // records marked deleted ('*') are passed over. Record numbers of the
  // read calls count the live records; record_number gives the number of
  // the record in the file, for a message.
  bool skips = false;     // some records are marked deleted
  std::vector<int> live;  // then the file record of each live record
  // Raised by a failed write, flush, seek or close of a table made by
  // dbf_create (a full disk, a file size limit); shapelib's handle points
  // at it, so the table cannot move.
  bool write_failed = false;
  DbfTable() = default;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  ~DbfTable();
  // Closes the table; false when a write to it failed, the last ones
  // included, which reach the file only here. A writer checks it.
  bool close();
  int records() const;
  int fields() const;
  // The number (from 1) in the file of live record `rec` (from 0).
  int record_number(int rec) const { return file_record(rec) + 1; }
  int read_int(int rec, int field) const;
  double read_double(int rec, int field) const;
  std::string read_string(int rec, int field) const;
  bool is_null(int rec, int field) const;
  // Position of the field named `name`, compared without regard to case
  // as dBASE names are; -1 when the table has none.
  int field_index(const std::string& name) const;
  std::string field_name(int field) const;
  // The characters of a field of a record as the file holds them, blanks
  // included; valid until the next read or write. Empty when the record or
  // field does not exist.
  std::string_view read_raw(int rec, int field) const;
  // False when the value does not fit the field (its first characters are
  // kept, as shapelib keeps them) or cannot be written.
  bool write_int(int rec, int field, int v);
  bool write_double(int rec, int field, double v);
  bool write_string(int rec, int field, const std::string& v);

  // Place, width and decimals of a numeric field (width 0: another type),
  // read from the table once for all the writes to it.
  struct NumberField {
    int offset = 0, width = 0, decimals = 0;
  };

 private:
  int file_record(int rec) const {
    return !skips || rec < 0 || rec >= static_cast<int>(live.size())
               ? rec
               : live[static_cast<std::size_t>(rec)];
  }
  std::vector<NumberField> numeric_;
  mutable int pending_rec_ = -1;  // the record in pending_, -1 none
  mutable std::string pending_;
  mutable bool tuple_failed_ = false;  // shapelib refused a pending record
  // The layout of a numeric field, nullptr for another field; read from
  // the table on first use.
  const NumberField* numeric(int field) {
    if (field >= 0 && static_cast<std::size_t>(field) < numeric_.size()) {
      const NumberField& f = numeric_[static_cast<std::size_t>(field)];
      return f.width > 0 ? &f : nullptr;
    }
    return numeric_first(field);
  }
  const NumberField* numeric_first(int field);
  bool stage(int rec) { return (rec == pending_rec_ && rec >= 0) || stage_new(rec); }
  bool stage_new(int rec);
  bool put_number(int rec, const NumberField& f, const char* num, int len);
  void flush_pending() const;
};

// What the text of a numeric field holds, read as korvel's table readers
// read a value the model needs.
enum class DbfNumber {
  ok,
  blank,       // no value: nothing but blanks, or dBASE's null of asterisks
  not_number,  // anything but a decimal number ([+-]digits[.digits][E[+-]digits])
  not_whole,   // a fraction where a whole number is asked for
  too_large,   // beyond a 32-bit integer, or beyond single precision for a real
};

// Reads the number in `text` (blanks around it allowed) into `v`. With
// `whole`, the number must be a whole number within 32 bits; otherwise it
// must lie within single precision, or be written as nan, inf or infinity
// (any case, signed), which give a value that is not finite.
DbfNumber dbf_number(std::string_view text, bool whole, double& v);

// `path` less anything from the last period of its base name on: the name
// to which shapelib adds .dbf (and .shp, .shx) when it opens or creates.
std::string dbf_base_name(const std::string& path);

// Why a table could not be opened for reading.
enum class DbfOpenFault {
  none,
  cannot_open,  // missing or unreadable
  bad_header,   // a header that does not describe the file (see dbf_header_fault)
  short_file,   // the file holds fewer records than its header counts
};

// What is wrong with the header of the table `path` names (the file
// shapelib opens for it), as the end of a message: "header length 65535
// runs past the end of the file (1234 bytes)", "record length 60 does not
// match its fields (57 bytes)", "field rc_length of width 255 ends at byte
// 290, past the record length 57"; empty when the header holds together
// or the file cannot be read.
std::string dbf_header_fault(const std::string& path);

// Opens an existing table for reading; false when it cannot be opened, when
// its header does not describe the file, or when the file is shorter than
// its header's record count and record length say (shapelib would read the
// missing records as zeros). `fault`, when given, tells which, and `why`
// what is wrong with a bad header.
bool dbf_open_read(DbfTable& t, const std::string& path, DbfOpenFault* fault = nullptr,
                   std::string* why = nullptr);

// Creates (or replaces) a table with the given fields; false on failure.
// The records written then go out through one buffer; close() tells
// whether all of them reached the file.
bool dbf_create(DbfTable& t, const std::string& path, std::span<const DbfField> fields);

}  // namespace kvl
