// Initial-conditions files: the discharge and depth of every node, written
// at the end of an initial-condition pass and read back by a run that
// starts from them. Three kinds (KVL_IC_FILE_TYPE):
//   0  dBASE table: ic_id, ic_frmndn (node number), ic_q, ic_h
//   1  unformatted records: the integer 1; the node count n; n triples of
//      node number, depth and discharge (4-byte integer and reals)
//   2  text: 1 and n (I5), then n lines of node (I5), depth and discharge
//      (F15.4), read back in free format
// Values are placed by the node number in the file, not by record order.
#pragma once

#include <string>
#include <vector>

#include "model/state.hpp"

namespace kvl {

// Writes ND_DEPTH and ND_Q of nodes 1..nd_count to `file` (blank-filled
// name) as a file of type `type`, replacing any file of that name.
void dbicout(const std::string& file, int type, int nd_count, const NodeArray<float>& ND_DEPTH,
             const NodeArray<float>& ND_Q);

// Reads the file back into ND_DEPTH and ND_Q. A file whose node count
// differs from nd_count, that names a node outside 1..nd_count or one node
// twice, or that ends early is refused before anything is stored.
void db_w_ic_in(const std::string& file, int type, int nd_count, NodeArray<float>& ND_DEPTH,
                NodeArray<float>& ND_Q);

// The records of an initial-conditions file, slots 1..the records held.
struct IcRecords {
  int count = 0;  // records (nodes) the file says it holds
  std::vector<int> id{0}, node{0};
  std::vector<float> q{0.0f}, h{0.0f};
};

// dBASE table of type 0 (`name` without trailing blanks). The reader holds
// at most `capacity` records; `count` is the table's full record count. A
// table that cannot be created or written whole (a full disk) stops the run
// with exit status 1 and "db_ic_out: Unable to create dbf file: <name>" or
// "db_ic_out: Unable to write dbf file: <name>" on standard error.
void db_ic_out(const std::string& name, const IcRecords& r);
void db_ic_in(const std::string& name, IcRecords& r, int capacity);

// Types 1 and 2. The readers read the records only when the node count of
// the file equals `nd_count`; otherwise they return with r.count set.
void db_ic_unf_out(const std::string& name, const IcRecords& r);
void db_ic_unf_in(const std::string& name, IcRecords& r, int nd_count);
void db_ic_txt_out(const std::string& name, const IcRecords& r);
void db_ic_txt_in(const std::string& name, IcRecords& r, int nd_count);

}  // namespace kvl
