// Storage of basinprep's eight tables, their allocation and the cell
// position code.
#include "basinprep/dbase_tables.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "basinprep/storage.hpp"
#include "common/rsttpz.hpp"
#include "support/large_array.hpp"

namespace kvl::bp {

namespace {

// One array of a group: records 1..n, slot 0 unused, every slot preset.
template <class T>
void alloc(std::vector<T>& v, std::int64_t n, std::type_identity_t<T> preset, std::string_view routine,
           std::string_view name) {
  // A negative count is clamped to 0, which still leaves the one unused slot 0, so an empty table
  // has arrays of size 1.
  if (n < 0) n = 0;
  bool failed = false;
  try {
    // The size is n + 1 because records run from 1 to n. Slot 0 receives the preset too, so every
    // element of the array holds a defined value.
    assign_large(v, static_cast<std::size_t>(n) + 1, T(preset));
  } catch (const std::bad_alloc&) {
    failed = true;
  } catch (const std::length_error&) {
    failed = true;
  }
  if (failed) ERROR_HANDLER_F(routine, "Error allocating database array " + std::string(name));
}

}  // namespace

void ALLO_ND(NodeTable& t, std::int64_t n) {
  const char* r = "ALLO_ND";
  // Integer identifier fields start at -1, but ND_NUMB, ND_TYPE and ND_NCLR start at 0. A node
  // that is never typed therefore reads as type 0, the source code.
  alloc(t.ND_ID, n, -1, r, "ND_ID");
  alloc(t.ND_NUMB, n, 0, r, "ND_NUMB");
  alloc(t.ND_TYPE, n, 0, r, "ND_TYPE");
  alloc(t.ND_ORD, n, -1, r, "ND_ORD");
  alloc(t.ND_USID, n, -1, r, "ND_USID");
  alloc(t.ND_DSID, n, -1, r, "ND_DSID");
  alloc(t.ND_US2ID, n, -1, r, "ND_US2ID");
  alloc(t.ND_RSID, n, -1, r, "ND_RSID");
  alloc(t.ND_XC, n, 0.0f, r, "ND_XC");
  alloc(t.ND_YC, n, 0.0f, r, "ND_YC");
  alloc(t.ND_IDX, n, -1, r, "ND_IDX");
  alloc(t.ND_RCIDX, n, -1, r, "ND_RCIDX");
  alloc(t.ND_COL, n, -1, r, "ND_COL");
  alloc(t.ND_ROW, n, -1, r, "ND_ROW");
  alloc(t.ND_NCLR, n, 0, r, "ND_NCLR");
  alloc(t.ND_DSTC, n, 0.0f, r, "ND_DSTC");
}

void ALLO_RS(RasterCellTable& t, std::int64_t n) {
  const char* r = "ALLO_RS";
  alloc(t.RS_ID, n, -1, r, "RS_ID");
  alloc(t.RS_DSID, n, -1, r, "RS_DSID");
  alloc(t.RS_ROW, n, -1, r, "RS_ROW");
  alloc(t.RS_COL, n, -1, r, "RS_COL");
  alloc(t.RS_FLV, n, -1, r, "RS_FLV");
  alloc(t.RS_XC, n, 0.0f, r, "RS_XC");
  alloc(t.RS_YC, n, 0.0f, r, "RS_YC");
  alloc(t.RS_Z, n, 0.0f, r, "RS_Z");
  alloc(t.RS_ACCA, n, 0.0f, r, "RS_ACCA");
}

void ALLO_RC(ReachTable& t, std::int64_t n) {
  const char* r = "ALLO_RC";
  alloc(t.RC_ID, n, -1, r, "RC_ID");
  alloc(t.RC_NDUSID, n, -1, r, "RC_NDUSID");
  alloc(t.RC_NDDSID, n, -1, r, "RC_NDDSID");
  alloc(t.RC_ORDER, n, -1, r, "RC_ORDER");
  alloc(t.RC_LENGTH, n, 0.0f, r, "RC_LENGTH");
  alloc(t.RC_NUMPTS, n, -1, r, "RC_NUMPTS");
}

void ALLO_CH(ChannelTable& t, std::int64_t n) {
  const char* r = "ALLO_CH";
  alloc(t.CH_ID, n, -1, r, "CH_ID");
  alloc(t.CH_NDDSID, n, -1, r, "CH_NDDSID");
  alloc(t.CH_NDUSID, n, -1, r, "CH_NDUSID");
}

void ALLO_LK(LinkTable& t, std::int64_t n) {
  const char* r = "ALLO_LK";
  alloc(t.LK_ID, n, -1, r, "LK_ID");
  alloc(t.LK_NDDSID, n, -1, r, "LK_NDDSID");
  alloc(t.LK_NDUSID, n, -1, r, "LK_NDUSID");
  alloc(t.LK_RCDSID, n, -1, r, "LK_RCDSID");
  alloc(t.LK_RCUSID, n, -1, r, "LK_RCUSID");
  alloc(t.LK_TYPE, n, -1, r, "LK_TYPE");
  alloc(t.LK_CMPSEQ, n, -1, r, "LK_CMPSEQ");
}

void ALLO_SW(SubwatershedTable& t, std::int64_t n) {
  const char* r = "ALLO_SW";
  alloc(t.SW_ID, n, -1, r, "SW_ID");
  alloc(t.SW_NDDSID, n, -1, r, "SW_NDDSID");
  alloc(t.SW_NDUSID, n, -1, r, "SW_NDUSID");
  alloc(t.SW_HASCHN, n, -1, r, "SW_HASCHN");
  alloc(t.SW_IA1ID, n, -1, r, "SW_IA1ID");
  alloc(t.SW_NUMIAS, n, -1, r, "SW_NUMIAS");
  alloc(t.SW_SWATNO, n, -1, r, "SW_SWATNO");
  alloc(t.SW_CHLGTH, n, 0.0f, r, "SW_CHLGTH");
  alloc(t.SW_DRAREA, n, 0.0f, r, "SW_DRAREA");
}

void ALLO_TW(TopazSubwatershedTable& t, std::int64_t n) {
  const char* r = "ALLO_TW";
  alloc(t.TW_ID, n, -1, r, "TW_ID");
  alloc(t.TW_NUMB, n, -1, r, "TW_NUMB");
  alloc(t.TW_SWID, n, -1, r, "TW_SWID");
}

void ALLO_IA(IncrementalAreaTable& t, std::int64_t n) {
  const char* r = "ALLO_IA";
  alloc(t.IA_ID, n, -1, r, "IA_ID");
  alloc(t.IA_SWID, n, -1, r, "IA_SWID");
  alloc(t.IA_NDDSID, n, -1, r, "IA_NDDSID");
  alloc(t.IA_POSIDX, n, -1, r, "IA_POSIDX");
  alloc(t.IA_CHLGTH, n, 0.0f, r, "IA_CHLGTH");
  alloc(t.IA_DRAREA, n, 0.0f, r, "IA_DRAREA");
}

int POSCOD(std::int32_t row1, std::int32_t col1, std::int32_t row2, std::int32_t col2) {
  // Example: cell 2 at (5,5) and cell 1 at (4,6) give dc = 1 and dr = 1, so the function returns 3
  // (NE). This matches FLV_DROW[3] = -1 and FLV_DCOL[3] = 1 stepping from cell 2 to cell 1.
  const std::int64_t dc = std::int64_t{col1} - col2;
  const std::int64_t dr = std::int64_t{row2} - row1;  // positive: cell 1 lies north
  if (dc == 1) return dr == 1 ? 3 : dr == 0 ? 6 : dr == -1 ? 9 : 0;
  // Identical cells (dc = 0, dr = 0) yield 0, not 5, so a cell is never reported as its own
  // neighbour.
  if (dc == 0) return dr == 1 ? 2 : dr == -1 ? 8 : 0;
  if (dc == -1) return dr == 1 ? 1 : dr == 0 ? 4 : dr == -1 ? 7 : 0;
  return 0;
}

void CellIndex::size_for(std::int32_t n, const DemHeader& dem) {
  // The table starts at 16 slots and doubles until it has at least 2n slots, so it is at most half
  // full. For example, n = 100 gives bits = 8 (256 slots). The cap at 62 bits keeps the shift
  // valid.
  int bits = 4;
  while (bits < 62 && (std::int64_t{1} << bits) < 2 * std::int64_t{n}) ++bits;
  // home() keeps the top `bits` bits of the multiplied key, which always fall in 0..2^bits - 1.
  shift_ = 64 - bits;
  assign_large(slots_, std::size_t{1} << bits, Slot{});
  items_.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  // The word count is the raster's cells rounded up to whole 64-bit words. The bitmap is kept only
  // when its bytes do not exceed the slot table's bytes. Clearing the bitmap first lets in_marks()
  // treat an empty bitmap as "no bitmap", so a rebuilt index never keeps stale bits.
  const std::int64_t words = (raster_cells(dem.NROWS, dem.NCOLS) + 63) / 64;
  marks_.clear();
  if (words > 0 && words * 8 <= static_cast<std::int64_t>(slots_.size() * sizeof(Slot))) {
    mark_rows_ = dem.NROWS;
    mark_cols_ = dem.NCOLS;
    assign_large(marks_, static_cast<std::size_t>(words), std::uint64_t{0});
  }
}

// This pass turns the counts into start offsets as a running sum. For example, counts 2, 0, 3 give
// firsts 0, 2, 2. Empty slots also receive an offset, but find() never reads it.
void CellIndex::place_groups() {
  std::int32_t next = 0;
  for (Slot& s : slots_) {
    s.first = next;
    next += s.count;
  }
}

void CellIndex::rewind_groups() {
  // After the second pass, each first has advanced by exactly its count, so subtracting the count
  // restores the group's start.
  for (Slot& s : slots_) s.first -= s.count;
}

std::span<const std::int32_t> CellIndex::find(std::int32_t row, std::int32_t col) const {
  const std::int64_t key = cell_key(row, col);
  const std::size_t mask = slots_.size() - 1;
  // The linear probe stops at the first empty slot. The half-empty sizing guarantees such a slot
  // exists, so a missing key returns an empty span.
  for (std::size_t i = home(key); slots_[i].count != 0; i = (i + 1) & mask)
    if (slots_[i].key == key)
      return {items_.data() + slots_[i].first, static_cast<std::size_t>(slots_[i].count)};
  return {};
}

}  // namespace kvl::bp
