// Layouts of the network database tables: for every table its two-letter
// code, its fields in position order (name, dBASE type, width, decimals)
// and how many leading positions the model reads from it. The database
// builder writes its tables from these lists and the model's readers check
// the tables they open against them, so both sides agree on one layout.
//
// All fields are dBASE numbers: integers N 8.0, reals N 15.3 unless a field
// says otherwise. Tables the builder does not write (sections, structures,
// sediment data) are read by position only; their field names here are the
// ones this suite writes when it makes such a table.
#pragma once
#include <string>
#include <vector>

#include "support/dbase.hpp"

namespace kvl {

enum class TableCode { ND, RS, RC, LK, CH, SW, TW, IA, CS, CP, ST, BR, CL, DR, MF, SB, SK, SD, SG, IC };

struct TableLayout {
  std::string code;               // "ND", "RC", ...
  std::vector<DbfField> fields;   // in position order
  int read_fields;                // positions the model needs (0 for a table it never reads)
};

const TableLayout& table_layout(TableCode code);

// Positions 11 to 14 of the node table: the identifiers of a node's bed- and
// bank-material records, each followed by a position that is read and not
// used. The builder writes positions 0 to 10 only; a node table for a
// sediment run appends these.
const std::vector<DbfField>& nd_sediment_fields();

// Result tables of the model (MP), written with fields and no records.
enum class MpTable { TS, SZ, CS };

// Fields of a result table in order: MP_ID, MP_FRMNO, MP_DAY, MP_TSTEP,
// MP_SIMTM and, in dated mode, MP_YMD and MP_DHR; then the table's own
// fields (size classes MP_SZCID; cross sections MP_POSIDX, MP_CS_W,
// MP_CS_Z); then a real field "MP_VAR_" + code for each of `codes`
// (time series 16.6, size classes 16.7).
std::vector<DbfField> mp_table_fields(MpTable table, bool date_on, const std::vector<int>& codes);

// Field positions of the tables the builder writes.
namespace nd {
enum : int { ID, FRMNO, TYPE, XC, YC, DSID, USID, US2ID, CSID, RSID, STID, SBID, SB_X, SKID, SK_X };
}
namespace rs {
enum : int { ID, ROW, COL, XC, YC, Z, FLV, ACCA, DSID };
}
namespace rc {
enum : int { ID, NDUSID, NDDSID, ORDER, LENGTH };
}
namespace lk {
enum : int { ID, CMPSEQ, NDUSID, NDDSID, RCUSID, RCDSID, TYPE };
}
namespace ch {
enum : int { ID, NDUSID, NDDSID };
}
namespace sw {
enum : int { ID, SWATNO, NDUSID, NDDSID, HASCHN, NUMIAS, CHLGTH, DRAREA };
}
namespace tw {
enum : int { ID, NUMB, SWID };
}
namespace ia {
enum : int { ID, SWID, POSIDX, NDDSID, CHLGTH, DRAREA };
}
namespace ic {
enum : int { ID, FRMNDN, Q, H };
}

// Field positions of the tables the model reads and the builder does not
// write: sections, structures and sediment data.
namespace cs {
enum : int { ID, NPTS, LBANK, LTOE, RTOE, RBANK };
}
namespace cp {
enum : int { ID, CSID, PTNO, W, Z, N, FLAG };
}
namespace st {
enum : int { ID, NAME, TYPE, XC, YC };
}
namespace br {
enum : int { ID, STID, ELEV, LOSSC, KPIER, SSLOPE, WIDTH, WPIER };
}
namespace cl {
enum : int {
  ID, STID, TYPE, INLET, KE, MANN, NBARREL, LENGTH, RISE, SPAN, ZOUTLET, ZINLET, EXTRA1, EXTRA2
};
}
namespace dr {
enum : int { ID, STID, BWIDTH, LOSSC, LENGTH, SSLOPE, ELEV };
}
// The law coefficients A, B, C of segment j stand at A1 + 3 (j - 1) onwards.
namespace mf {
enum : int {
  ID, STID, TYPE, A1, B1, C1, A2, B2, C2, A3, B3, C3, A4, B4, C4,
  MANN, LENGTH, SHAPE, ZINLET, ZRATING, EXTRA1, EXTRA2
};
}
namespace sb {
enum : int { ID, POROS, X2, X3, BEDEXCH, X5, X6, X7, X8, X9, SGMC, SGLOB, SGROB };
}
// Six bank properties per side, left bank first.
namespace sk {
enum : int {
  ID, LDENS, LTAUC, LPOROS, LTAUR, LCOHES, LFRICT, RDENS, RTAUC, RPOROS, RTAUR, RCOHES, RFRICT,
  SGID, X14
};
}
namespace sd {
enum : int { ID, DIAM, DLOW, DUPP, SPGR };
}
namespace sg {
enum : int { ID, GRID, CLASS, FRCT };
}

}  // namespace kvl
