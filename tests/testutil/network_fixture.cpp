/*
 * Builds test networks as dBASE tables and project files. write_dbf creates a table with
 * kvl::dbf_create and writes each row field by field; write_table takes its fields from
 * table_layout. set_field_text then edits a written file's raw bytes, finding the field through
 * the header's 32-byte descriptors. tiny_network and sample_network fill NetworkTables rows, and
 * write_network writes them and returns one "KVL_<key>_FILE_NAME$path" line per table.
 * project_text wraps those lines in base settings, project_with lets the extra lines override base
 * keys, and write_project chains all of this into p.prj.
 */
#include "testutil/network_fixture.hpp"

#include <cctype>
#include <cmath>
#include <set>
#include <stdexcept>

#include "support/dbase.hpp"
#include "testutil/testutil.hpp"

namespace kvltest {

using kvl::DbfField;
using kvl::TableCode;

void write_dbf(const std::string& path, const std::vector<DbfField>& fields,
               const std::vector<Row>& rows) {
  kvl::DbfTable t;
  if (!kvl::dbf_create(t, path, fields)) throw std::runtime_error("cannot create " + path);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    // Every record must have exactly one value per field; a short or long row stops the whole
    // write, naming the record from 1.
    if (row.size() != fields.size())
      throw std::runtime_error(path + ": record " + std::to_string(r + 1) + " has " +
                               std::to_string(row.size()) + " values for " +
                               std::to_string(fields.size()) + " fields");
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const int rec = static_cast<int>(r), fld = static_cast<int>(f);
      // Text fields ('C') get the value as a whole number through a cast to long, so 12.7 becomes
      // "12". Fields with zero decimals go through int, which also truncates. Every other field is
      // written as a double.
      bool ok = fields[f].type == 'C'
                    ? t.write_string(rec, fld, std::to_string(static_cast<long>(row[f])))
                : fields[f].decimals == 0 ? t.write_int(rec, fld, static_cast<int>(row[f]))
                                          : t.write_double(rec, fld, row[f]);
      if (!ok) throw std::runtime_error("cannot write " + path);
    }
  }
}

void write_table(const std::string& path, TableCode code, const std::vector<Row>& rows) {
  write_dbf(path, kvl::table_layout(code).fields, rows);
}

void set_field_text(const std::string& path, const std::string& field, int record,
                    const std::string& text) {
  std::string b = read_file(path);
  auto u = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(b[i])); };
  // In the standard dBASE header, bytes 8-9 hold the header size and bytes 10-11 the record
  // length, both little-endian; bytes 0x41 and 0x01 give 0x141 = 321.
  const std::size_t header = u(8) | u(9) << 8, length = u(10) | u(11) << 8;
  std::size_t offset = 1;  // after the record's deletion mark
  // Field descriptors are 32 bytes each and start after the 32-byte file header; the walk stops at
  // the 0x0D terminator or at the header's end.
  for (std::size_t d = 32; d + 32 <= header && b[d] != '\x0d'; d += 32) {
    // The name occupies 11 NUL-padded bytes; going through c_str cuts the copy at the first NUL,
    // so "ND_ID" compares equal without its padding.
    const std::string name = b.substr(d, 11).c_str();
    // Byte 16 of a descriptor is the field's width in bytes.
    const std::size_t width = u(d + 16);
    // The match is exact and case-sensitive against the stored name.
    if (name == field) {
      if (text.size() > width) throw std::runtime_error(text + " is wider than " + field);
      // Example: header 321, record length 50, record 2, and a field after one 10-byte field
      // (offset 11) gives byte 321 + 50 + 11 = 382.
      const std::size_t at = header + static_cast<std::size_t>(record - 1) * length + offset;
      // Left-padding with blanks to the full width keeps the record length unchanged: width 5 and
      // text "ab" give "   ab".
      b.replace(at, width, std::string(width - text.size(), ' ') + text);
      write_file(path, b);
      return;
    }
    offset += width;
  }
  throw std::runtime_error(path + " has no field " + field);
}

namespace {

// Eight points: overbank, left bank top, left toe, right toe, right bank
// top, overbank; a 6 m bed between the toes, 2 m banks.
void eight_point_section(NetworkTables& t, int csid, double bed) {
  // The four bank numbers name the 1-based points 3 to 6, which sit at bed+2, bed, bed and bed+2.
  t.cs.push_back({double(csid), 8, 3, 4, 5, 6});
  // The toes at 22 and 28 m give the 6 m bed, and the points at 20 and 30 m give the 2 m banks.
  const double w[8] = {0, 10, 20, 22, 28, 30, 40, 50};
  const double z[8] = {3, 2.5, 2, 0, 0, 2, 2.5, 3};
  const double n[8] = {0.05, 0.05, 0.035, 0.03, 0.035, 0.05, 0.05, 0.05};
  // Point ids count across all sections so far, so they stay unique over repeated calls: the
  // second section starts at id 9.
  for (int i = 0; i < 8; ++i)
    t.cp.push_back({double(t.cp.size() + 1), double(csid), double(i + 1), w[i], bed + z[i], n[i], 1});
}

}  // namespace

NetworkTables tiny_network() {
  NetworkTables t;
  // nd_id frmno type xc yc dsid usid us2id csid rsid stid
  t.nd = {{1, 1, 0, 50, 250, 2, -1, -1, 1, 1, -1},
          {2, 2, 1, 150, 250, 3, 1, -1, 2, 2, -1},
          {3, 3, 9, 250, 250, 3, 2, -1, 3, 3, -1}};
  t.rc = {{1, 1, 2, 1, 100}, {2, 2, 3, 1, 100}};
  t.lk = {{1, 1, 1, 3, 1, 2, 1}};
  t.ch = {{1, 1, 3}};
  t.sw = {{1, 1, 1, 1, 1, 1, 200, 1.0e6}};
  t.ia = {{1, 1, 1, 1, 200, 1.0e6}};
  t.tw = {{1, 21, 1}};
  // Each bed lies 0.1 m below the one upstream.
  eight_point_section(t, 1, 10.0);
  eight_point_section(t, 2, 9.9);
  eight_point_section(t, 3, 9.8);
  return t;
}

// Records are listed out of node order and reference each other by identifier, not by position.
NetworkTables sample_network() {
  NetworkTables t;
  // Node number -> identifier: 1:101 2:57 3:12 4:1500 5:7 6:0 7:88 8:640 9:3.
  // nd_id frmno type xc yc dsid usid us2id csid rsid stid, in shuffled order.
  t.nd = {{7, 5, 2, 0, 0, 0, 1500, 57, 205, 5, -1},
          {3, 9, 9, 0, 0, 3, 640, -1, 209, 9, -1},
          {101, 1, 0, 0, 0, 57, -1, -1, 201, 1, -1},
          {88, 7, 12, 0, 0, 640, 0, -1, -1, 7, 42},
          {12, 3, 0, 0, 0, 1500, -1, -1, 203, 3, -1},
          {57, 2, 1, 0, 0, 7, 101, -1, 202, 2, -1},
          {640, 8, 10, 0, 0, 3, 88, -1, 208, 8, -1},
          {1500, 4, 1, 0, 0, 7, 12, -1, 204, 4, -1},
          {0, 6, 1, 0, 0, 88, 7, -1, 206, 6, -1}};
  // rc_id ndusid nddsid order length
  t.rc = {{5, 640, 3, 2, 150}, {1, 101, 57, 1, 100}, {3, 7, 0, 2, 130},
          {2, 12, 1500, 1, 120}, {4, 0, 88, 2, 140}};
  // lk_id cmpseq ndusid nddsid rcusid rcdsid type
  t.lk = {{13, 3, 7, 0, 3, 4, 1}, {11, 1, 101, 57, 1, 1, 1}, {15, 5, 640, 3, 5, 5, 1},
          {12, 2, 12, 1500, 2, 2, 4}, {14, 4, 88, 88, -1, -1, 2}};
  t.ch = {{1, 101, 57}, {2, 12, 1500}};
  // sw_id swatno ndusid nddsid haschn numias chlgth drarea
  t.sw = {{11, 3, 101, 101, 1, 2, 400, 2.0e6},
          {12, 1, 12, 12, 0, 1, 0, 5.0e5},
          {13, 2, 0, 0, 1, 1, 100, 3.0e5},
          {14, 4, 7, 7, -1, 1, 0, 1.0e5}};
  // ia_id swid posidx nddsid chlgth drarea
  t.ia = {{1, 11, 2, 57, 250, 0.8e6}, {2, 12, 1, 12, 0, 5.0e5}, {3, 11, 1, 101, 150, 1.2e6},
          {4, 13, 1, 0, 100, 3.0e5}, {5, 14, 1, 7, 0, 1.0e5}};
  t.tw = {{1, 31, 11}, {2, 42, 12}};
  // Sections: four points (banks at the ends, toes inside) except node 6,
  // which has five. Sections listed out of node order.
  auto section = [&](int csid, const std::vector<double>& w, const std::vector<double>& z,
                     std::vector<double> bank) {
    // The point count comes from w.size(), and bank holds four 1-based point positions.
    t.cs.push_back({double(csid), double(w.size()), bank[0], bank[1], bank[2], bank[3]});
    // Manning values rise 0.001 per point from 0.03, so the third point gets 0.032.
    for (std::size_t i = 0; i < w.size(); ++i)
      t.cp.push_back({double(t.cp.size() + 1), double(csid), double(i + 1), w[i], z[i],
                      0.03 + 0.001 * double(i), 1});
  };
  // This is the only five-point section; its banks sit at points 1, 2, 4 and 5, skipping the
  // middle point 3.
  section(206, {0, 2, 5, 8, 10}, {14, 12, 11.5, 12, 14}, {1, 2, 4, 5});
  section(201, {0, 2, 6, 8}, {22, 20, 20, 22}, {1, 2, 3, 4});
  section(209, {0, 2, 6, 8}, {12, 10, 10, 12}, {1, 2, 3, 4});
  section(202, {0, 2, 6, 8}, {21, 19, 19, 21}, {1, 2, 3, 4});
  section(203, {0, 2, 6, 8}, {18, 16, 16, 18}, {1, 2, 3, 4});
  section(204, {0, 2, 6, 8}, {17, 15, 15, 17}, {1, 2, 3, 4});
  section(205, {0, 2, 6, 8}, {15, 13, 13, 15}, {1, 2, 3, 4});
  section(208, {0, 2, 6, 8}, {13, 11, 11, 13}, {1, 2, 3, 4});
  t.st = {{1, 1, 12, 0, 0}};
  // cl_id stid type inlet ke mann nbarrel length rise span zoutlet zinlet x x
  t.cl = {{1, 42, 1, 1, 0.5, 0.024, 2, 20, 1.5, 1.5, 11.4, 11.5, 0, 0}};
  return t;
}

std::string write_network(const std::string& dir, const NetworkTables& t) {
  // Each entry ties a project key and file stem to a layout and a row list. `always` forces the
  // table to be written even when it has no rows.
  struct Item {
    const char* key;
    const char* file;
    TableCode code;
    const std::vector<Row>* rows;
    bool always;
  };
  const Item items[] = {
      {"ND", "nd", TableCode::ND, &t.nd, true}, {"RC", "rc", TableCode::RC, &t.rc, true},
      {"LK", "lk", TableCode::LK, &t.lk, true}, {"CH", "ch", TableCode::CH, &t.ch, true},
      {"SW", "sw", TableCode::SW, &t.sw, false}, {"IA", "ia", TableCode::IA, &t.ia, false},
      {"TW", "tw", TableCode::TW, &t.tw, false}, {"CS", "cs", TableCode::CS, &t.cs, true},
      {"CP", "cp", TableCode::CP, &t.cp, true}, {"ST", "st", TableCode::ST, &t.st, false},
      {"BR", "br", TableCode::BR, &t.br, false}, {"CL", "cl", TableCode::CL, &t.cl, false},
      {"DR", "dr", TableCode::DR, &t.dr, false}, {"MF", "mf", TableCode::MF, &t.mf, false},
      {"SB", "sb", TableCode::SB, &t.sb, false}, {"SK", "sk", TableCode::SK, &t.sk, false},
      {"SD", "sd", TableCode::SD, &t.sd, false}, {"SG", "sg", TableCode::SG, &t.sg, false},
  };
  std::string lines;
  for (const Item& it : items) {
    // An optional table with no rows gets neither a file nor a project line.
    if (!it.always && it.rows->empty()) continue;
    const std::string path = dir + "/" + it.file + ".dbf";
    // With nd_sediment set, the ND layout is extended by nd_sediment_fields, so node rows must
    // carry those extra values too.
    if (it.code == TableCode::ND && t.nd_sediment) {
      std::vector<DbfField> f = kvl::table_layout(TableCode::ND).fields;
      for (const DbfField& x : kvl::nd_sediment_fields()) f.push_back(x);
      write_dbf(path, f, *it.rows);
    } else {
      write_table(path, it.code, *it.rows);
    }
    // For example, "KVL_ND_FILE_NAME$<dir>/nd.dbf".
    lines += std::string("KVL_") + it.key + "_FILE_NAME$" + path + "\n";
  }
  return lines;
}

namespace {
// The upper-cased text before the first '$' of `line`; "" when it has none.
std::string key_of(const std::string& line) {
  const std::size_t dollar = line.find('$');
  if (dollar == std::string::npos) return "";
  std::string key = line.substr(0, dollar);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// Each piece keeps its '\n', and a final line without one is kept as is. "a\nb" gives "a\n" and
// "b"; an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}
}  // namespace

std::string project_with(const std::string& base, const std::string& extra) {
  std::set<std::string> keys;
  for (const std::string& line : lines_of(extra))
    if (!key_of(line).empty()) keys.insert(key_of(line));
  std::string out;
  for (const std::string& line : lines_of(base))
    out += keys.count(key_of(line)) ? "# (set below)\n" : line;
  return out + extra;
}

std::string project_text(const std::string& table_lines, const std::string& extra) {
  // Base order is base name, time step, table lines, then sediment values. An extra
  // "KVL_RUN_TIMESTEP_SECONDS$30\n" turns the second line into a comment and appends the new value
  // below.
  return project_with("PROJECT_BASENAME$demo\nKVL_RUN_TIMESTEP_SECONDS$60\n" + table_lines +
                          "KVL_SED_ADAPTLTH_BEDLOAD$0.01\nKVL_SED_BED_POROSITY$0.4\n"
                          "KVL_SED_ADAPTLTH_SUSPLOAD$0.5\nKVL_SED_WASHLOAD_CLASSES$3\n",
                      extra);
}

std::string write_project(const std::string& dir, const NetworkTables& t, const std::string& extra) {
  const std::string path = dir + "/p.prj";
  // The tables are written first, because their paths form part of the project text.
  write_file(path, project_text(write_network(dir, t), extra));
  return path;
}

}  // namespace kvltest
