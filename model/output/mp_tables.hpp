// Result tables: with output type 0 the set-up creates a dBASE table per
// kind of node chart (time series, size classes, cross sections) holding its
// fields and no records. A table is named by its prefix with the extension
// .dbf. A table that cannot be created ends the process with exit status 1.
#pragma once
#include <string>

#include "model/state.hpp"

namespace kvl {

// Time series: the leading fields, then a field MP_VAR_<code> (real 16.6)
// for every code of vars(1..nvar) that is 0 or more, in list order.
void mp_ts_ini(const std::string& prefix, int nvar, const OutputRequests::CodeList& vars,
               bool date_on);
// Size classes: the leading fields, MP_SZCID, then MP_VAR_<code> (16.7).
void mp_sz_ini(const std::string& prefix, int nvar, const OutputRequests::CodeList& vars,
               bool date_on);
// Cross sections: the leading fields, MP_POSIDX, MP_CS_W and MP_CS_Z.
void mp_cs_ini(const std::string& prefix, bool date_on);

}  // namespace kvl
