// basinprep's run: one object that the phases take by reference, each the
// groups it reads and writes. The command line fills the user input and
// the output names; the readers the DEM header values and the TOPAZ
// storage; the builders the tables; the writers read them all.
#pragma once
#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"
#include "common/rsthdr.hpp"

namespace kvl::bp {

struct RunState {
  UserInput USR;
  OutputFiles FNM;
  DemHeader DEM;
  TopazStorage TPZ;
  Database DB;
};

}  // namespace kvl::bp
