// dBASE table helper over shapelib.
#include "support/dbase.hpp"

#include <cstdint>
#include <cstdio>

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

}  // namespace

DbfTable::~DbfTable() { close(); }

void DbfTable::close() {
  if (h) DBFClose(h);
  h = nullptr;
}

int DbfTable::records() const { return h ? DBFGetRecordCount(h) : 0; }
int DbfTable::fields() const { return h ? DBFGetFieldCount(h) : 0; }

int DbfTable::read_int(int rec, int field) const { return DBFReadIntegerAttribute(h, rec, field); }
double DbfTable::read_double(int rec, int field) const {
  return DBFReadDoubleAttribute(h, rec, field);
}
std::string DbfTable::read_string(int rec, int field) const {
  const char* s = DBFReadStringAttribute(h, rec, field);
  return s ? std::string(s) : std::string();
}
bool DbfTable::is_null(int rec, int field) const {
  return DBFIsAttributeNULL(h, rec, field) != 0;
}
bool DbfTable::write_int(int rec, int field, int v) {
  return DBFWriteIntegerAttribute(h, rec, field, v) != 0;
}
bool DbfTable::write_double(int rec, int field, double v) {
  return DBFWriteDoubleAttribute(h, rec, field, v) != 0;
}
bool DbfTable::write_string(int rec, int field, const std::string& v) {
  return DBFWriteStringAttribute(h, rec, field, v.c_str()) != 0;
}

std::string dbf_base_name(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::size_t base = (slash == std::string::npos) ? 0 : slash + 1;
  std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot >= base) return path.substr(0, dot);
  return path;
}

bool dbf_open_read(DbfTable& t, const std::string& path, DbfOpenFault* fault) {
  DbfOpenFault why = DbfOpenFault::none;
  t.close();
  t.h = DBFOpen(path.c_str(), "rb");
  if (!t.h) {
    why = DbfOpenFault::cannot_open;
  } else if (!holds_its_records(t.h)) {
    t.close();
    why = DbfOpenFault::short_file;
  }
  if (fault) *fault = why;
  return why == DbfOpenFault::none;
}

bool dbf_create(DbfTable& t, const std::string& path, std::span<const DbfField> fields) {
  t.close();
  t.h = DBFCreate(path.c_str());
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
