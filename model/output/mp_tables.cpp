// Result tables of output type 0: created with their fields, no records.
#include "model/output/mp_tables.hpp"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/table_layouts.hpp"

namespace kvl {

namespace {

// Keeps the codes of slots 1..nvar, never past MP_MAXVAR, that are not negative, in slot order:
// nvar 3 with codes 5, -1, 7 gives {5, 7}.
std::vector<int> listed_codes(int nvar, const OutputRequests::CodeList& vars) {
  std::vector<int> codes;
  for (int j = 1; j <= nvar && j <= MP_MAXVAR; ++j)
    if (vars[j] >= 0) codes.push_back(vars[j]);
  return codes;
}

void create_table(const char* routine, const std::string& prefix, MpTable table, bool date_on,
                  const std::vector<int>& codes) {
  DbfTable t;
  std::vector<DbfField> fields = mp_table_fields(table, date_on, codes);
  // The table is closed even when creating it failed, and a failed close counts as a failed write.
  const bool created = dbf_create(t, prefix, fields);
  const bool written = t.close();
  if (!created || !written) {
    // Flushing stdout first keeps earlier printed warnings ahead of the fatal message, which says
    // create when dbf_create failed and write otherwise.
    std::fflush(stdout);
    fatal_exitf(stderr, 1, "%s: Unable to %s dbf file: %s\n", routine,
                created ? "write" : "create", prefix.c_str());
  }
}

}  // namespace

void mp_ts_ini(const std::string& prefix, int nvar, const OutputRequests::CodeList& vars,
               bool date_on) {
  create_table("mp_ts_ini", prefix, MpTable::TS, date_on, listed_codes(nvar, vars));
}

void mp_sz_ini(const std::string& prefix, int nvar, const OutputRequests::CodeList& vars,
               bool date_on) {
  create_table("mp_sz_ini", prefix, MpTable::SZ, date_on, listed_codes(nvar, vars));
}

void mp_cs_ini(const std::string& prefix, bool date_on) {
  // Cross-section tables take no variable codes.
  create_table("mp_cs_ini", prefix, MpTable::CS, date_on, {});
}

}  // namespace kvl
