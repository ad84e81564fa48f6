// Writers of basinprep's tables, shapefiles, index files and text dumps.
// Reals are 4-byte values in memory, widened to double for shapelib.
#include "basinprep/write_dbase.hpp"

#include <shapefil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

#include "common/output_files.hpp"
#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_point.hpp"
#include "support/fortran_format.hpp"
#include "support/shapefile.hpp"
#include "support/table_layouts.hpp"

namespace kvl::bp {

namespace {

// The extension is added to the base name rather than put in place of
// anything after a period, which shapelib would take for an extension.
void create_shapefile(const char* writer, ShpFile& shp, const std::string& base, int type) {
  // A false return from shp_create is reported through output_failed with the base name rather
  // than the full ".shp" path.
  if (!shp_create(shp, base + ".shp", type)) output_failed(writer, "create", "shapefile", base);
}

// The dbf columns come from table_layout(code). The field constants the writers pass, such as
// nd::ID or rs::ROW, index into that layout, so a layout change must keep them in step.
void create_table(const char* writer, DbfTable& t, const std::string& base, TableCode code) {
  if (!dbf_create(t, base + ".dbf", table_layout(code).fields))
    output_failed(writer, "create", "dbf file", base);
}

// Runs `shapes` on a second thread while this one runs `rows`: a writer's
// shapefile and table are separate files, created before (in order) and
// closed after (in order), so that what is written, and a failure and its
// message, are as when one follows the other.
template <class Shapes, class Rows>
void side_by_side(Shapes&& shapes, Rows&& rows) {
  // The jthread joins in its destructor. side_by_side therefore returns only after both the shapes
  // on the second thread and the rows on this one have finished. The two lambdas touch separate
  // objects (shp and t), so they share no written state.
  std::jthread second(std::forward<Shapes>(shapes));
  rows();
}

// Line 1 the node count, then one value per node ("%d" lines), collected
// in blocks of about 1 MB.
void write_index(const char* writer, const std::string& base, std::int32_t nnd, const I32& values) {
  const std::string name = base + ".idx";
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (!fp) output_failed(writer, "create", "index file", name);
  // The 16 spare bytes hold the line that crosses the block boundary. An int32 is at most 11
  // characters ("-2147483648") plus a newline, 12 in all. The flush happens as soon as p reaches
  // kBlock, so a line never runs past the end of the vector.
  constexpr std::size_t kBlock = 1 << 20;
  std::vector<char> block(kBlock + 16);
  char* p = block.data();
  bool ok = true;
  auto line = [&](std::int32_t v) {
    // p first moves forward by the value's text length, and the digits are then printed to end
    // just before p. That leaves p at the place for the newline.
    p += int_text_length(v);
    print_int_before(p, v);
    *p++ = '\n';
    if (static_cast<std::size_t>(p - block.data()) >= kBlock) {
      const auto n = static_cast<std::size_t>(p - block.data());
      // The && stops any further fwrite after the first failure. The error is still reported only
      // once, after fclose.
      ok = ok && std::fwrite(block.data(), 1, n, fp) == n;
      p = block.data();
    }
  };
  // The count line comes first, then values[1..nnd]; slot 0 is never written. For nnd = 3 the file
  // has 4 lines.
  line(nnd);
  for (std::int32_t k = 1; k <= nnd; ++k) line(values[k]);
  const auto n = static_cast<std::size_t>(p - block.data());
  ok = ok && std::fwrite(block.data(), 1, n, fp) == n;
  // fclose is checked too, because data still buffered in the stream can fail to reach the file
  // only when it is closed.
  if (std::fclose(fp) != 0) ok = false;
  if (!ok) output_failed(writer, "write", "index file", name);
}

// --- Text dumps -------------------------------------------------------------

// One column of a dump: an integer (decimals < 0) or a real in `width`
// columns, followed by `gap` blanks.
struct DumpColumn {
  const char* name;
  int width;
  int decimals;
  int gap;
  // Exactly one of ints and reals is set: icol sets ints and rcol sets reals. write_dump picks the
  // formatter by testing ints for null.
  const I32* ints;
  const R32* reals;
};

// A decimals value of -1 marks an integer column.
DumpColumn icol(const char* name, const I32& v, int width, int gap) {
  return {name, width, -1, gap, &v, nullptr};
}
// Real columns get no gap, so any space before the next column comes from the next column's own
// width.
DumpColumn rcol(const char* name, const R32& v, int width, int decimals) {
  return {name, width, decimals, 0, nullptr, &v};
}

// The heading names each column over the last character of its values; a
// name wider than its column moves right, one blank after the name before.
std::string dump_heading(const std::vector<DumpColumn>& cols) {
  std::string h;
  std::size_t end = 0;
  for (const DumpColumn& c : cols) {
    end += static_cast<std::size_t>(c.width);
    const std::string name = c.name;
    // end is the column just past this column's values. For ID, width 8, gap 0: end is 8, and the
    // 2-character name starts at 6, giving "      ID". Then ND_XC, width 12: end is 20, the name
    // starts at 15 and ends at 20.
    std::size_t start = end >= name.size() ? end - name.size() : 0;
    // Without this, a wide name would overlap the one before. For ND_FRMNO (width 6) after ND_YC,
    // h is 32 long and end is 38. The plain start would be 30, but it becomes 33, so the name runs
    // to 41.
    if (!h.empty()) start = std::max(start, h.size() + 1);
    h.resize(start, ' ');
    h += name;
    // The gap is added after the name is placed, so the next column's end counts the blanks
    // between values.
    end += static_cast<std::size_t>(c.gap);
  }
  return h;
}

void write_dump(const char* file, const char* title, const std::vector<DumpColumn>& cols,
                std::int32_t count) {
  std::FILE* fp = std::fopen(file, "w");
  if (!fp) {
    // A failure here goes to standard output with exit status 1, unlike the shapefile and dbf
    // writers, which use output_failed.
    fatal_exitf(stdout, 1, "WRITE_DBASE: Unable to create file: %s\n", file);
  }
  std::size_t line_max = 1;  // the newline
  for (const DumpColumn& c : cols)
    line_max += static_cast<std::size_t>(std::max(c.width, 0) + std::max(c.gap, 0));
  // Lines are formatted in place in a block of about 1 MB that is written
  // whole.
  constexpr std::size_t kBlock = 1 << 20;
  // The block is flushed once p reaches kBlock, so each line starts below kBlock. The extra
  // line_max bytes hold the longest line that can follow.
  std::vector<char> block(kBlock + line_max);
  const std::string head = std::string(title) + "\n" + dump_heading(cols) + "\n";
  // The title and heading lines are written straight to the file, not through the block.
  bool written = std::fwrite(head.data(), 1, head.size(), fp) == head.size();
  char* const start = block.data();
  char* p = start;
  auto put = [&] {
    const auto n = static_cast<std::size_t>(p - start);
    written = written && std::fwrite(start, 1, n, fp) == n;
    p = start;
  };
  // Rows are 1-based. A count of 0 writes only the title and the heading.
  for (std::int32_t k = 1; k <= count; ++k) {
    // line marks the start of this row, so trimming trailing blanks stops there even for a row
    // that is all blanks.
    char* const line = p;
    for (const DumpColumn& c : cols) {
      p = c.ints ? put_i(p, (*c.ints)[k], c.width) : put_f(p, (*c.reals)[k], c.width, c.decimals);
      if (c.gap > 0) {
        std::memset(p, ' ', static_cast<std::size_t>(c.gap));
        p += c.gap;
      }
    }
    while (p > line && p[-1] == ' ') --p;  // no trailing blanks
    *p++ = '\n';
    if (static_cast<std::size_t>(p - start) >= kBlock) put();
  }
  put();
  // One message covers both a failed fwrite (written false) and a failed close.
  if (std::fclose(fp) != 0 || !written) {
    fatal_exitf(stdout, 1, "WRITE_DBASE: Error when writing file: %s\n", file);
  }
}

// The text dumps, in the order they are written: ND, RS, RC, LK, CH, SW,
// IA, TW.
constexpr const char* kDumpFiles[] = {"Kvl_ND.txt", "Kvl_RS.txt", "Kvl_RC.txt", "Kvl_LK.txt",
                                      "Kvl_CH.txt", "Kvl_SW.txt", "Kvl_IA.txt", "Kvl_TW.txt"};

// Each dump reads its table's columns at indices 1 to the table's own count (NND, NRS and so on).
void write_dumps(const Database& db) {
  const NodeTable& n = db.ND;
  write_dump(kDumpFiles[0], "  NODES",
             {icol("ID", n.ND_ID, 8, 0), rcol("ND_XC", n.ND_XC, 12, 3), rcol("ND_YC", n.ND_YC, 12, 3),
              icol("ND_FRMNO", n.ND_NUMB, 6, 3), icol("ND_TYPE", n.ND_TYPE, 6, 3),
              icol("ND_DSID", n.ND_DSID, 6, 3), icol("ND_USID", n.ND_USID, 6, 3),
              icol("ND_US2ID", n.ND_US2ID, 6, 3), icol("ND_RSID", n.ND_RSID, 6, 3)},
             n.NND);
  const RasterCellTable& r = db.RS;
  write_dump(kDumpFiles[1], "  RASTER CELLS",
             {icol("ID", r.RS_ID, 5, 0), rcol("RS_XC", r.RS_XC, 12, 3), rcol("RS_YC", r.RS_YC, 12, 3),
              rcol("RS_Z", r.RS_Z, 12, 3), icol("RS_COL", r.RS_COL, 6, 0),
              icol("RS_ROW", r.RS_ROW, 6, 0), icol("RS_FLV", r.RS_FLV, 6, 0),
              rcol("RS_ACCA", r.RS_ACCA, 15, 2), icol("RS_DSID", r.RS_DSID, 6, 0)},
             r.NRS);
  const ReachTable& c = db.RC;
  write_dump(kDumpFiles[2], "  REACHES",
             {icol("ID", c.RC_ID, 6, 4), icol("RC_NDUSID", c.RC_NDUSID, 6, 4),
              icol("RC_NDDSID", c.RC_NDDSID, 6, 4), rcol("RC_LENGTH", c.RC_LENGTH, 12, 3),
              icol("RC_ORDER", c.RC_ORDER, 6, 3), icol("RC_NUMPTS", c.RC_NUMPTS, 6, 0)},
             c.NRC);
  const LinkTable& l = db.LK;
  write_dump(kDumpFiles[3], "  LINKS",
             {icol("ID", l.LK_ID, 6, 4), icol("LK_CMPSEQ", l.LK_CMPSEQ, 6, 4),
              icol("LK_NDUSID", l.LK_NDUSID, 6, 4), icol("LK_NDDSID", l.LK_NDDSID, 6, 4),
              icol("LK_RCUSID", l.LK_RCUSID, 6, 4), icol("LK_RCDSID", l.LK_RCDSID, 6, 4),
              icol("LK_TYPE", l.LK_TYPE, 6, 4)},
             l.NLK);
  const ChannelTable& h = db.CH;
  write_dump(kDumpFiles[4], "  CHANNELS",
             {icol("ID", h.CH_ID, 6, 4), icol("CH_NDUSID", h.CH_NDUSID, 6, 4),
              icol("CH_NDDSID", h.CH_NDDSID, 6, 4)},
             h.NCH);
  const SubwatershedTable& s = db.SW;
  write_dump(kDumpFiles[5], "  SUBWATERSHEDS ",
             {icol("ID", s.SW_ID, 6, 4), icol("SW_SWATNO", s.SW_SWATNO, 6, 4),
              icol("SW_NDUSID", s.SW_NDUSID, 6, 4), icol("SW_NDDSID", s.SW_NDDSID, 6, 4),
              icol("SW_HASCHN", s.SW_HASCHN, 6, 4), icol("SW_NUMIAS", s.SW_NUMIAS, 6, 4),
              icol("SW_IA1ID", s.SW_IA1ID, 6, 4), rcol("SW_CHLGTH", s.SW_CHLGTH, 14, 3),
              rcol("SW_DRAREA", s.SW_DRAREA, 16, 1)},
             s.NSW);
  const IncrementalAreaTable& a = db.IA;
  write_dump(kDumpFiles[6], "  INCREMENTAL AREAS ",
             {icol("ID", a.IA_ID, 6, 4), icol("IA_SWID", a.IA_SWID, 6, 4),
              icol("IA_NDDSID", a.IA_NDDSID, 6, 4), rcol("IA_CHLGTH", a.IA_CHLGTH, 14, 3),
              rcol("IA_DRAREA", a.IA_DRAREA, 16, 1)},
             a.NIA);
  const TopazSubwatershedTable& t = db.TW;
  write_dump(kDumpFiles[7], "  TOPAZ SUBWATERSHEDS ",
             {icol("ID", t.TW_ID, 6, 4), icol("TW_NUMB", t.TW_NUMB, 6, 4),
              icol("TW_SWID", t.TW_SWID, 6, 4)},
             t.NTW);
}

}  // namespace

void write_nd(const NodeTable& nd, const std::string& base) {
  ShpFile shp;
  create_shapefile("write_nd", shp, base, SHPT_POINT);
  DbfTable t;
  create_table("write_nd", t, base, TableCode::ND);
  // Shapes are written on the second thread, in node order, so shapefile record k-1 matches dbf
  // record k-1.
  auto shapes = [&] {
    for (std::int32_t k = 1; k <= nd.NND; ++k) {
      const double x = nd.ND_XC[k], y = nd.ND_YC[k];
      shp.write({&x, 1}, {&y, 1});
    }
  };
  auto rows = [&] {
    for (std::int32_t k = 1; k <= nd.NND; ++k) {
      // Table arrays are 1-based, while dbf record numbers start at 0.
      const int rec = k - 1;
      t.write_int(rec, nd::ID, nd.ND_ID[k]);
      t.write_int(rec, nd::FRMNO, nd.ND_NUMB[k]);
      t.write_int(rec, nd::TYPE, nd.ND_TYPE[k]);
      t.write_double(rec, nd::XC, nd.ND_XC[k]);
      t.write_double(rec, nd::YC, nd.ND_YC[k]);
      t.write_int(rec, nd::DSID, nd.ND_DSID[k]);
      t.write_int(rec, nd::USID, nd.ND_USID[k]);
      t.write_int(rec, nd::US2ID, nd.ND_US2ID[k]);
      // CSID and STID have no source array and are written as -1 for every node.
      t.write_int(rec, nd::CSID, -1);
      t.write_int(rec, nd::RSID, nd.ND_RSID[k]);
      t.write_int(rec, nd::STID, -1);
    }
  };
  side_by_side(shapes, rows);
  close_outputs("write_nd", base, t, &shp);
  // The index file is written after the shapefile and table are closed; it holds ND_IDX[1..NND].
  write_index("write_nd", base, nd.NND, nd.ND_IDX);
}

void write_rs(const RasterCellTable& rs, float cell_size, const std::string& base) {
  ShpFile shp;
  create_shapefile("write_rs", shp, base, SHPT_ARC);
  DbfTable t;
  create_table("write_rs", t, base, TableCode::RS);
  auto shapes = [&] {
    // h is half a cell. A cell centred at (100, 200) with cell size 10 gives corners (95, 205),
    // (105, 205), (105, 195) and (95, 195), then (95, 205) again to close the ring.
    const double h = static_cast<double>(cell_size) / 2.0;
    for (std::int32_t k = 1; k <= rs.NRS; ++k) {
      const double x = rs.RS_XC[k], y = rs.RS_YC[k];
      const double xs[5] = {x - h, x + h, x + h, x - h, x - h};
      const double ys[5] = {y + h, y + h, y - h, y - h, y + h};
      shp.write(xs, ys);
    }
  };
  auto rows = [&] {
    for (std::int32_t k = 1; k <= rs.NRS; ++k) {
      const int rec = k - 1;
      t.write_int(rec, rs::ID, rs.RS_ID[k]);
      t.write_int(rec, rs::ROW, rs.RS_ROW[k]);
      t.write_int(rec, rs::COL, rs.RS_COL[k]);
      t.write_double(rec, rs::XC, rs.RS_XC[k]);
      t.write_double(rec, rs::YC, rs.RS_YC[k]);
      t.write_double(rec, rs::Z, rs.RS_Z[k]);
      t.write_int(rec, rs::FLV, rs.RS_FLV[k]);
      t.write_double(rec, rs::ACCA, rs.RS_ACCA[k]);
      t.write_int(rec, rs::DSID, rs.RS_DSID[k]);
    }
  };
  side_by_side(shapes, rows);
  close_outputs("write_rs", base, t, &shp);
}

void write_rc(const ReachTable& rc, const NodeTable& nd, const RasterCellTable& rs,
              const std::string& base) {
  ShpFile shp;
  create_shapefile("write_rc", shp, base, SHPT_ARC);
  DbfTable t;
  create_table("write_rc", t, base, TableCode::RC);
  auto shapes = [&] {
    // Reserving the largest RC_NUMPTS up front means the point vectors are not grown inside the
    // loop.
    std::int32_t most = 0;
    for (std::int32_t k = 1; k <= rc.NRC; ++k) most = std::max(most, rc.RC_NUMPTS[k]);
    std::vector<double> x, y;
    x.reserve(static_cast<std::size_t>(most));
    y.reserve(static_cast<std::size_t>(most));
    for (std::int32_t k = 1; k <= rc.NRC; ++k) {
      // The upstream node's cell, the cells walked from it and the next
      // node's cell are consecutive raster records.
      const std::int32_t j = nd.ND_RSID[rc.RC_NDUSID[k]];
      x.clear();
      y.clear();
      // Points are taken from raster records j to j+RC_NUMPTS-1. With ND_RSID = 40 and 5 points,
      // records 40 to 44 are used.
      for (std::int32_t q = j; q < j + rc.RC_NUMPTS[k]; ++q) {
        x.push_back(rs.RS_XC[q]);
        y.push_back(rs.RS_YC[q]);
      }
      shp.write(x, y);
    }
  };
  auto rows = [&] {
    for (std::int32_t k = 1; k <= rc.NRC; ++k) {
      const int rec = k - 1;
      t.write_int(rec, rc::ID, rc.RC_ID[k]);
      t.write_int(rec, rc::NDUSID, rc.RC_NDUSID[k]);
      t.write_int(rec, rc::NDDSID, rc.RC_NDDSID[k]);
      // RC_NUMPTS is not a dbf column; it appears only in the Kvl_RC.txt dump.
      t.write_int(rec, rc::ORDER, rc.RC_ORDER[k]);
      t.write_double(rec, rc::LENGTH, rc.RC_LENGTH[k]);
    }
  };
  side_by_side(shapes, rows);
  close_outputs("write_rc", base, t, &shp);
  // The reach index has one value per node (NND values from ND_RCIDX), not one per reach.
  write_index("write_rc", base, nd.NND, nd.ND_RCIDX);
}

// Table-only writers like this one create no shapefile and run on this thread alone; close_outputs
// gets no shapefile.
void write_lk(const LinkTable& lk, const std::string& base) {
  DbfTable t;
  create_table("write_lk", t, base, TableCode::LK);
  for (std::int32_t k = 1; k <= lk.NLK; ++k) {
    const int rec = k - 1;
    t.write_int(rec, lk::ID, lk.LK_ID[k]);
    t.write_int(rec, lk::CMPSEQ, lk.LK_CMPSEQ[k]);
    t.write_int(rec, lk::NDUSID, lk.LK_NDUSID[k]);
    t.write_int(rec, lk::NDDSID, lk.LK_NDDSID[k]);
    t.write_int(rec, lk::RCUSID, lk.LK_RCUSID[k]);
    t.write_int(rec, lk::RCDSID, lk.LK_RCDSID[k]);
    t.write_int(rec, lk::TYPE, lk.LK_TYPE[k]);
  }
  close_outputs("write_lk", base, t);
}

void write_ch(const ChannelTable& ch, const std::string& base) {
  DbfTable t;
  create_table("write_ch", t, base, TableCode::CH);
  for (std::int32_t k = 1; k <= ch.NCH; ++k) {
    const int rec = k - 1;
    t.write_int(rec, ch::ID, ch.CH_ID[k]);
    t.write_int(rec, ch::NDUSID, ch.CH_NDUSID[k]);
    t.write_int(rec, ch::NDDSID, ch.CH_NDDSID[k]);
  }
  close_outputs("write_ch", base, t);
}

void write_sw(const SubwatershedTable& sw, const std::string& base) {
  DbfTable t;
  create_table("write_sw", t, base, TableCode::SW);
  for (std::int32_t k = 1; k <= sw.NSW; ++k) {
    const int rec = k - 1;
    t.write_int(rec, sw::ID, sw.SW_ID[k]);
    t.write_int(rec, sw::SWATNO, sw.SW_SWATNO[k]);
    t.write_int(rec, sw::NDUSID, sw.SW_NDUSID[k]);
    t.write_int(rec, sw::NDDSID, sw.SW_NDDSID[k]);
    t.write_int(rec, sw::HASCHN, sw.SW_HASCHN[k]);
    t.write_int(rec, sw::NUMIAS, sw.SW_NUMIAS[k]);
    t.write_double(rec, sw::CHLGTH, sw.SW_CHLGTH[k]);
    t.write_double(rec, sw::DRAREA, sw.SW_DRAREA[k]);
  }
  close_outputs("write_sw", base, t);
}

void write_ia(const IncrementalAreaTable& ia, const std::string& base) {
  DbfTable t;
  create_table("write_ia", t, base, TableCode::IA);
  for (std::int32_t k = 1; k <= ia.NIA; ++k) {
    const int rec = k - 1;
    t.write_int(rec, ia::ID, ia.IA_ID[k]);
    t.write_int(rec, ia::SWID, ia.IA_SWID[k]);
    // IA_POSIDX goes into the dbf but is not a column of the Kvl_IA.txt dump.
    t.write_int(rec, ia::POSIDX, ia.IA_POSIDX[k]);
    t.write_int(rec, ia::NDDSID, ia.IA_NDDSID[k]);
    t.write_double(rec, ia::CHLGTH, ia.IA_CHLGTH[k]);
    t.write_double(rec, ia::DRAREA, ia.IA_DRAREA[k]);
  }
  close_outputs("write_ia", base, t);
}

void write_tw(const TopazSubwatershedTable& tw, const std::string& base) {
  DbfTable t;
  create_table("write_tw", t, base, TableCode::TW);
  for (std::int32_t k = 1; k <= tw.NTW; ++k) {
    const int rec = k - 1;
    t.write_int(rec, tw::ID, tw.TW_ID[k]);
    t.write_int(rec, tw::NUMB, tw.TW_NUMB[k]);
    t.write_int(rec, tw::SWID, tw.TW_SWID[k]);
  }
  close_outputs("write_tw", base, t);
}

// These names must match what the writers create, because refuse_output_over_input compares them
// against the input files. A new output left off this list would escape that check.
std::vector<RunFile> database_files(const OutputFiles& fnm) {
  std::vector<RunFile> files;
  auto add = [&](const std::string& base, std::initializer_list<const char*> exts) {
    for (const char* ext : exts) files.push_back({"output file", base + ext});
  };
  add(fnm.FNM_NODES, {".dbf", ".shp", ".shx", ".idx"});
  add(fnm.FNM_RASTER, {".dbf", ".shp", ".shx"});
  add(fnm.FNM_REACH, {".dbf", ".shp", ".shx", ".idx"});
  for (const std::string* base : {&fnm.FNM_LINK, &fnm.FNM_CHANN, &fnm.FNM_SUBWT, &fnm.FNM_INCAR,
                                  &fnm.FNM_TPZSUB})
    add(*base, {".dbf"});
  // The dump names are fixed and do not depend on the project name.
  for (const char* dump : kDumpFiles) files.push_back({"output file", dump});
  return files;
}

// The writers run one after another. write_rc reads the node and raster-cell tables as well as its
// own, to find each reach's points.
void WRITE_DBASE(const OutputFiles& fnm, float cell_size, const Database& db) {
  write_nd(db.ND, fnm.FNM_NODES);
  write_rs(db.RS, cell_size, fnm.FNM_RASTER);
  write_rc(db.RC, db.ND, db.RS, fnm.FNM_REACH);
  write_lk(db.LK, fnm.FNM_LINK);
  write_ch(db.CH, fnm.FNM_CHANN);
  write_sw(db.SW, fnm.FNM_SUBWT);
  write_ia(db.IA, fnm.FNM_INCAR);
  write_tw(db.TW, fnm.FNM_TPZSUB);
  write_dumps(db);
}

}  // namespace kvl::bp
