// Database output of basinprep: eight dBASE tables (layouts in
// support/table_layouts), point and line shapefiles for nodes, raster cells
// and reaches, index files for nodes and reaches, and a text dump of every
// table.
//
// Files, by base name (the project name up to its first blank, then the
// suffix): <p>_nodes (.dbf, .shp/.shx points, .idx), <p>_raster (.dbf,
// .shp/.shx cell outlines as lines), <p>_reach (.dbf, .shp/.shx lines
// through the cell centres, .idx), <p>_link, <p>_chann, <p>_subwt,
// <p>_incar, <p>_tpzsub (.dbf). The extensions are added to the base name,
// so a period in the project name stays in the file names. The dumps
// Kvl_ND.txt, Kvl_RS.txt, Kvl_RC.txt, Kvl_LK.txt, Kvl_CH.txt, Kvl_SW.txt,
// Kvl_IA.txt and Kvl_TW.txt do not depend on the project name.
//
// A file that cannot be created prints "<writer>: Unable to create ...: <name>"
// on standard output and ends the run with exit status 1.
#pragma once
#include <string>
#include <vector>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"
#include "support/output_guard.hpp"

namespace kvl::bp {

// Writes every file of the tables, under the base names of `fnm`, with
// cells `cell_size` wide: the tables in the order ND, RS, RC, LK, CH, SW,
// IA, TW, then the dumps in the same order.
void WRITE_DBASE(const OutputFiles& fnm, float cell_size, const Database& db);

// Every file WRITE_DBASE writes under the base names of `fnm`, for the
// check that no output is an input.
std::vector<RunFile> database_files(const OutputFiles& fnm);

// Table, point shapefile and node index file (NND, then ND_IDX of each node).
void write_nd(const NodeTable& nd, const std::string& base);
// Table and shapefile of cell outlines, drawn clockwise from the north-west
// corner and closed, `cell_size` wide.
void write_rs(const RasterCellTable& rs, float cell_size, const std::string& base);
// Table, shapefile of reach lines and reach index file (NND, then ND_RCIDX
// of each node). Reach k runs through the centres of the raster records
// ND_RSID(RC_NDUSID(k)) onward, RC_NUMPTS(k) of them.
void write_rc(const ReachTable& rc, const NodeTable& nd, const RasterCellTable& rs,
              const std::string& base);
void write_lk(const LinkTable& lk, const std::string& base);
void write_ch(const ChannelTable& ch, const std::string& base);
void write_sw(const SubwatershedTable& sw, const std::string& base);
void write_ia(const IncrementalAreaTable& ia, const std::string& base);
void write_tw(const TopazSubwatershedTable& tw, const std::string& base);

}  // namespace kvl::bp
