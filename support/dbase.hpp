// dBASE tables through shapelib: create a table with its fields, write
// integer, real and text attributes, open a table and read attributes by
// field position. Records and fields are numbered from 0, as in shapelib.
// A table is named by its base name less anything from the base name's last
// period on, with the extension .dbf.
#pragma once
#include <shapefil.h>

#include <span>
#include <string>

namespace kvl {

struct DbfField {
  std::string name;   // at most 10 characters
  char type;          // the dBASE type letter: 'N' number, 'F' float, 'C' text
  int width;
  int decimals;
};

// An open table; closed by its destructor.
struct DbfTable {
  DBFHandle h = nullptr;
  DbfTable() = default;
  DbfTable(const DbfTable&) = delete;
  DbfTable& operator=(const DbfTable&) = delete;
  ~DbfTable();
  void close();
  int records() const;
  int fields() const;
  int read_int(int rec, int field) const;
  double read_double(int rec, int field) const;
  std::string read_string(int rec, int field) const;
  bool is_null(int rec, int field) const;
  bool write_int(int rec, int field, int v);
  bool write_double(int rec, int field, double v);
  bool write_string(int rec, int field, const std::string& v);
};

// `path` less anything from the last period of its base name on: the name
// to which shapelib adds .dbf (and .shp, .shx) when it opens or creates.
std::string dbf_base_name(const std::string& path);

// Why a table could not be opened for reading.
enum class DbfOpenFault {
  none,
  cannot_open,  // missing, unreadable or not a dBASE table
  short_file,   // the file holds fewer records than its header counts
};

// Opens an existing table for reading; false when it cannot be opened or
// when the file is shorter than its header's record count and record
// length say (shapelib would read the missing records as zeros). `fault`,
// when given, tells which.
bool dbf_open_read(DbfTable& t, const std::string& path, DbfOpenFault* fault = nullptr);

// Creates (or replaces) a table with the given fields; false on failure.
bool dbf_create(DbfTable& t, const std::string& path, std::span<const DbfField> fields);

}  // namespace kvl
