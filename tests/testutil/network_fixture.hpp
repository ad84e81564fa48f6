// Network databases for tests: dBASE tables written through shapelib in the
// layouts the model reads, so a test builds its network the way a user's
// database arrives. Two ready-made valid networks come with it.
#pragma once
#include <string>
#include <vector>

#include "support/table_layouts.hpp"

namespace kvltest {

// One record: field values in position order. Integer fields take the
// whole part; text fields get the value written as a whole number.
using Row = std::vector<double>;

// Writes a table with these fields and records (replacing any table there).
void write_dbf(const std::string& path, const std::vector<kvl::DbfField>& fields,
               const std::vector<Row>& rows);
// Writes a table in the layout of `code`.
void write_table(const std::string& path, kvl::TableCode code, const std::vector<Row>& rows);

// Puts `text`, right-aligned, into field `field` (named as in the table) of
// record `record` (from 1) of the table at `path`, byte for byte: a blank,
// a word or a fraction where the writers above would write a number.
void set_field_text(const std::string& path, const std::string& field, int record,
                    const std::string& text);

// The records of every network table, in the layouts' position order.
struct NetworkTables {
  std::vector<Row> nd, rc, lk, ch, sw, ia, tw, cs, cp, st, br, cl, dr, mf, sb, sk, sd, sg;
  bool nd_sediment = false;  // node records carry positions 11 to 14
};

// Three nodes on one link: a source, a plain node and the outlet, 100 m
// apart, each with an eight-point section (bed 10.0, 9.9, 9.8 m), and one
// subwatershed of 1 km2 draining to the source.
NetworkTables tiny_network();

// Nine nodes, records shuffled, identifiers that are not node numbers:
// two source links (nodes 1-2 and 3-4) meet at the junction node 5; link
// 5-6 runs to the culvert node 7 (a one-node link, culvert record 42); a
// link start node 8 and the outlet 9 close it. Four subwatersheds drain to
// nodes 1, 3, 5 and 6; the one at node 1 has two incremental areas.
NetworkTables sample_network();

// Writes every table that has records, and always ND, RC, LK, CH, CS and
// CP, into `dir` as "nd.dbf", "rc.dbf", ...; returns the project-file lines
// that name them (by their full path).
std::string write_network(const std::string& dir, const NetworkTables& t);

// The project lines `base` and below them `extra`, where a key `extra`
// gives sets its value in place of the base's: as a key is given once, the
// base line of that key becomes a comment (every line keeps its number).
// Keys are matched as the parser matches them, by the upper-cased text
// before the first '$'.
std::string project_with(const std::string& base, const std::string& extra);

// A project file that passes the parser and the run set-up: base name
// "demo", a 60 s time step, the sediment values every project file needs,
// then `table_lines`, and `extra` (by project_with: its keys set in place
// of the base's).
std::string project_text(const std::string& table_lines, const std::string& extra = "");

// Writes the network and the project file `dir`/p.prj; returns its path.
std::string write_project(const std::string& dir, const NetworkTables& t,
                          const std::string& extra = "");

}  // namespace kvltest
