// Subwatershed builder of basinprep.
//
// Areas are cell counts of the subcatchment table SBCT (S4 the link's whole
// area, S3 its source part) times the squared cell size; channel lengths
// are sums of reach lengths in map units.
#include "basinprep/make_sw.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"
#include "common/error_handler.hpp"
#include "common/rsttpz.hpp"
#include "support/fatal_exit.hpp"

namespace kvl::bp {

namespace {

constexpr std::size_t FRMN_MAX = 9;  // nodes one searched cell may hold

[[noreturn]] void stop(const std::string& message) { ERROR_HANDLER_F("make_sw", message); }

void logical_error(const char* text, std::int32_t link) { std::printf("%s %d\n", text, link); }

// The cells of an area of link `link` from SBCT.TAB; a count below 0 (a
// link without its line in the table, or -1, "does not apply", where the
// area applies) would give a negative drainage area, which korvel turns
// into water taken away. `what` names the count ("TOTAL", "TOTAL less
// SOURCE").
std::int32_t area_cells(const TopazStorage& tpz, std::int32_t link, std::int64_t cells,
                        const std::string& what) {
  if (cells >= 0) return static_cast<std::int32_t>(cells);
  const SbctRecord& sb = tpz.SBCT[static_cast<std::size_t>(link)];
  stop("Negative drainage area of TOPAZ link " + std::to_string(link) + ": " + what + " " +
       std::to_string(cells) +
       (sb.line > 0 ? " in input file SBCT.TAB" + at_line(sb.line)
                    : " (input file SBCT.TAB has no line for the link)"));
}

// The nodes of a searched cell, in node order.
std::span<const std::int32_t> FRMN(const CellNodes& cells, std::int32_t row, std::int32_t col) {
  std::span<const std::int32_t> found = cells.in(row, col);
  if (found.size() > FRMN_MAX) {
    fatal_exit(stdout, "make_sw: Array FRMN is too small\n", 1);
  }
  return found;
}

struct CellRC {
  std::int32_t row = 0, col = 0;
  bool operator==(const CellRC&) const = default;
};

// The added node through which a link without a node of its own enters the
// junction cell `search` from side `entry`: the first branch found turning
// clockwise from the entry side. Each of the three nodes of the cell takes
// the side of the cell it is joined through: the junction the side of the
// first cell of its own path, an added node the side of the last cell of
// the branch that ends in it.
std::int32_t clockwise_branch(const NodeTable& nd, const RasterCellTable& rs, const ReachTable& rc,
                              std::span<const std::int32_t> frmn, CellRC search, int entry,
                              std::int32_t link) {
  int SW_SIDE[10] = {};
  for (std::int32_t m : frmn) {
    std::int64_t rec = 0;
    if (nd.ND_TYPE[m] == 2) {
      rec = std::int64_t{nd.ND_RSID[m]} + 1;
    } else if (nd.ND_TYPE[m] == 3 && m >= 2 && nd.ND_RCIDX[m - 1] >= 1) {
      rec = std::int64_t{nd.ND_RSID[m - 1]} + rc.RC_NUMPTS[nd.ND_RCIDX[m - 1]] - 2;
    }
    if (rec < 1 || rec > rs.NRS) continue;
    const int side = POSCOD(rs.RS_ROW[rec], rs.RS_COL[rec], search.row, search.col);
    if (side != 0) SW_SIDE[side] = m;
  }
  int side = entry;
  if (flows_to_neighbour(entry)) {
    for (int step = 0; step < 8; ++step) {
      side = SIDE_NEXT[side];
      if (SW_SIDE[side] != 0 && nd.ND_TYPE[SW_SIDE[side]] == 3) return SW_SIDE[side];
    }
  }
  stop("No branch of the junction cell at row " + std::to_string(search.row) + ", column " +
       std::to_string(search.col) + " found clockwise from side " + std::to_string(entry) +
       " for TOPAZ link " + std::to_string(link));
}

// The search of a link without a node of its own for the cell its flow
// reaches a node in. It passes over the records in table order; whenever a
// record's own cell is the search cell, the search moves to that record's
// downstream cell, and the pass stops as soon as the search cell holds
// nodes. A pass that moves nowhere ends the search in a cell without nodes,
// and so does the last node's cell; there are at most as many passes as
// records, and one more.
//
// Where each cell on the way is the own cell of one record only, the path,
// and so its end, does not depend on where in the table the passes stand:
// every cell on it leads to the same end, which is kept for the links that
// meet the path later. Long chains of links without nodes (a high minimum
// order) then cost each cell once instead of once per link above it. A
// cell of several records, or a loop, is searched pass by pass.
class DownstreamSearch {
 public:
  DownstreamSearch(const DemHeader& dem, const TopazStorage& tpz, const NodeTable& nd,
                   const CellNodes& cells, std::int32_t nrec)
      : dem_(dem), tpz_(tpz), cells_(cells), nrec_(nrec),
        last_node_cell_{nd.ND_ROW[nd.NND], nd.ND_COL[nd.NND]} {}

  // The cell where the search from `start` ends.
  CellRC end(CellRC start) {
    path_.clear();
    CellRC c = start;
    for (;;) {
      if (!FRMN(cells_, c.row, c.col).empty()) break;
      if (auto it = end_of_.find(cell_key(c.row, c.col)); it != end_of_.end()) {
        c = it->second;
        break;
      }
      const auto recs = records().in(c.row, c.col);
      if (recs.empty()) break;
      if (recs.size() > 1) return by_passes(start);
      const NetwRecord& rq = tpz_.NETW[recs.front()];
      const CellRC next{rq.F6, rq.F7};
      if (next == c) break;
      if (!on_path_.insert(cell_key(c.row, c.col)).second) {
        on_path_.clear();
        return by_passes(start);
      }
      path_.push_back(c);
      c = next;
    }
    for (const CellRC& p : path_) end_of_.emplace(cell_key(p.row, p.col), c);
    on_path_.clear();
    return c;
  }

 private:
  // The network records 1..nrec by their own cell (F2, F3), in table
  // order; built at the first search (where every link has a node, none
  // searches).
  const CellIndex& records() {
    if (!records_) {
      records_.emplace(dem_, nrec_, [this](std::int32_t k) {
        return std::pair(tpz_.NETW[k].F2, tpz_.NETW[k].F3);
      });
    }
    return *records_;
  }

  CellRC by_passes(CellRC search) {
    std::span<const std::int32_t> frmn = FRMN(cells_, search.row, search.col);
    for (std::int64_t pass = 0; frmn.empty() && pass <= nrec_; ++pass) {
      bool moved = false;
      std::int32_t q = 1;  // the next record of the pass
      while (frmn.empty()) {
        // The first record from q on whose own cell is the search cell.
        const auto recs = records().in(search.row, search.col);
        auto it = std::lower_bound(recs.begin(), recs.end(), q);
        if (it == recs.end()) break;
        const NetwRecord& rq = tpz_.NETW[*it];
        const CellRC next{rq.F6, rq.F7};
        moved = moved || !(next == search);
        search = next;
        q = *it + 1;
        frmn = FRMN(cells_, search.row, search.col);
      }
      if (!frmn.empty() || !moved || search == last_node_cell_) break;
    }
    return search;
  }

  const DemHeader& dem_;
  const TopazStorage& tpz_;
  const CellNodes& cells_;
  std::optional<CellIndex> records_;
  std::int32_t nrec_;
  CellRC last_node_cell_;
  std::unordered_map<std::int64_t, CellRC> end_of_;
  std::unordered_set<std::int64_t> on_path_;
  std::vector<CellRC> path_;
};

}  // namespace

void MAKE_SW(const DemHeader& dem, const TopazStorage& tpz, const NodeTable& nd,
             const RasterCellTable& rs, const ReachTable& rc, SubwatershedTable& sw,
             TopazSubwatershedTable& tw, IncrementalAreaTable& ia) {
  const std::int32_t nsbmax = std::max(tpz.NSBMAX, 0);
  const std::int64_t ncells = raster_cells(dem.NROWS, dem.NCOLS);
  const float cell = dem.DEM_CELL_SIZE;

  // 1. Subwatersheds: the links 2..NSBMAX that own a cell, in ascending
  // order. Codes of larger links match no network link and are passed over.
  std::vector<char> SW_LINKHAS(static_cast<std::size_t>(nsbmax) + 1, 0);
  std::vector<std::array<char, 5>> TW_HAS(static_cast<std::size_t>(nsbmax) + 1);
  // Visited column by column as the raster is stored: marks do not depend
  // on the order.
  for (std::int64_t p = 0; p < ncells; ++p) {
    const std::int32_t code = tpz.SUBWTA[static_cast<std::size_t>(p)];
    const std::int32_t link = code / 10;
    if (link < 2 || link > nsbmax) continue;
    SW_LINKHAS[link] = 1;
    const std::int32_t pos = code - 10 * link;
    if (pos >= 1 && pos <= 4) TW_HAS[link][pos] = 1;
  }
  std::int32_t nsw = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l) nsw += SW_LINKHAS[l];
  ALLO_SW(sw, nsw);
  sw.NSW = nsw;
  std::vector<std::int32_t> SW_OFLINK(static_cast<std::size_t>(nsbmax) + 1, 0);
  std::vector<std::int32_t> SW_LINK(static_cast<std::size_t>(nsw) + 1, 0);
  std::int32_t s = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l) {
    if (!SW_LINKHAS[l]) continue;
    ++s;
    SW_OFLINK[l] = s;
    SW_LINK[s] = l;
    sw.SW_ID[s] = sw.SW_SWATNO[s] = s;
    sw.SW_DRAREA[s] = static_cast<float>(area_cells(tpz, l, tpz.SBCT[l].S4, "TOTAL")) * cell * cell;
  }

  // 2. TOPAZ subwatersheds: one record per link and position 1..4 found.
  std::int32_t ntw = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l)
    for (int pos = 1; pos <= 4; ++pos) ntw += TW_HAS[l][pos];
  ALLO_TW(tw, ntw);
  tw.NTW = ntw;
  std::int32_t t = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l)
    for (int pos = 1; pos <= 4; ++pos) {
      if (!TW_HAS[l][pos]) continue;
      ++t;
      tw.TW_ID[t] = t;
      tw.TW_NUMB[t] = 10 * l + pos;
      tw.TW_SWID[t] = SW_OFLINK[l];
    }

  // 3. Tie each subwatershed to the node network.
  const std::int32_t nrec = tpz.NNETW;  // the outlet's last record lists no subwatershed
  std::vector<std::int32_t> last_record(static_cast<std::size_t>(nsbmax) + 1, 0);
  for (std::int32_t k = 1; k <= nrec; ++k)
    for (int u = 1; u <= 7; ++u)
      if (const std::int32_t l = tpz.NETW[k].U[u]; l >= 1 && l <= nsbmax) last_record[l] = k;
  const CellNodes cells(dem, nd, nd.NND);
  DownstreamSearch walk(dem, tpz, nd, cells, nrec);

  for (std::int32_t l = 1; l <= nsbmax; ++l) {
    if (!SW_LINKHAS[l]) continue;
    const std::int32_t w = SW_OFLINK[l];
    const std::int32_t k = last_record[l];
    if (k == 0) {
      logical_error("make_sw: Logical error E2, TOPAZ node", l);
      continue;
    }
    const NetwRecord& r = tpz.NETW[k];
    std::span<const std::int32_t> here = FRMN(cells, r.F2, r.F3);
    if (!here.empty()) {
      const std::int32_t n = here.back();
      if (here.size() == 2) {
        logical_error("swdef: Logical error E4, Topaz node:", l);
        continue;
      }
      if (here.size() >= 3 && nd.ND_TYPE[n] != 2)
        logical_error("make_sw: Logical error E3, Topaz node:", l);
      sw.SW_NDUSID[w] = n;
      sw.SW_NDDSID[w] = nd.ND_DSID[n];
      sw.SW_HASCHN[w] = 1;
      continue;
    }

    // No node in the link's cell: follow the records downstream from the
    // link's downstream cell until a cell holds nodes.
    const CellRC start{r.F6, r.F7};
    const int entry = POSCOD(r.F4, r.F5, r.F6, r.F7);
    const CellRC search = walk.end(start);
    std::span<const std::int32_t> frmn = FRMN(cells, search.row, search.col);

    if (frmn.size() == 1) {
      const std::int32_t m = frmn[0];
      if (nd.ND_TYPE[m] != 0 && nd.ND_TYPE[m] != 1) {
        logical_error("make_sw: Logical error E1, Topaz node:", l);
        continue;
      }
      sw.SW_NDDSID[w] = m;
      sw.SW_NDUSID[w] = -1;
      sw.SW_HASCHN[w] = 0;
    } else if (frmn.size() == 3) {
      sw.SW_NDDSID[w] = clockwise_branch(nd, rs, rc, frmn, search, entry, l);
      sw.SW_NDUSID[w] = -1;
      sw.SW_HASCHN[w] = 0;
    } else {
      logical_error("make_sw: Logical error E2, TOPAZ node", l);
    }
  }

  // 4. Channel lengths: the reaches from the channel's first node to the
  // node before its outflow node; -9999.0 marks a node without a reach.
  for (std::int32_t w = 1; w <= nsw; ++w) {
    sw.SW_CHLGTH[w] = 0.0f;
    if (sw.SW_HASCHN[w] != 1) {
      sw.SW_CHLGTH[w] = -1.0f;
      continue;
    }
    for (std::int32_t m = sw.SW_NDUSID[w]; m <= sw.SW_NDDSID[w] - 1; ++m) {
      if (nd.ND_RCIDX[m] == 0) sw.SW_CHLGTH[w] = -9999.0f;
      else sw.SW_CHLGTH[w] = sw.SW_CHLGTH[w] + rc.RC_LENGTH[nd.ND_RCIDX[m]];
    }
  }

  // 5. Incremental areas: a first-order source link with a channel splits
  // into the part along its channel and its source part.
  auto split = [&](std::int32_t w) {
    const std::int32_t n = sw.SW_NDUSID[w];
    return sw.SW_HASCHN[w] == 1 && nd.ND_TYPE[n] == 0 && nd.ND_ORD[n] == 1;
  };
  std::int32_t nia = 0;
  for (std::int32_t w = 1; w <= nsw; ++w) nia += split(w) ? 2 : 1;
  ALLO_IA(ia, nia);
  ia.NIA = nia;
  std::int32_t a = 0;
  for (std::int32_t w = 1; w <= nsw; ++w) {
    const SbctRecord& sb = tpz.SBCT[SW_LINK[w]];
    sw.SW_IA1ID[w] = a + 1;
    if (split(w)) {
      sw.SW_NUMIAS[w] = 2;
      ++a;
      ia.IA_ID[a] = a;
      ia.IA_SWID[a] = w;
      ia.IA_POSIDX[a] = 1;
      ia.IA_NDDSID[a] = sw.SW_NDDSID[w];
      ia.IA_CHLGTH[a] = sw.SW_CHLGTH[w];
      ia.IA_DRAREA[a] = cell * cell *
                        static_cast<float>(area_cells(tpz, SW_LINK[w], std::int64_t{sb.S4} - sb.S3,
                                                      "TOTAL less SOURCE"));
      ++a;
      ia.IA_ID[a] = a;
      ia.IA_SWID[a] = w;
      ia.IA_POSIDX[a] = 2;
      ia.IA_NDDSID[a] = sw.SW_NDUSID[w];
      ia.IA_CHLGTH[a] = -1.0f;
      ia.IA_DRAREA[a] = static_cast<float>(area_cells(tpz, SW_LINK[w], sb.S3, "SOURCE")) * cell * cell;
    } else {
      sw.SW_NUMIAS[w] = 1;
      ++a;
      ia.IA_ID[a] = a;
      ia.IA_SWID[a] = w;
      ia.IA_POSIDX[a] = 1;
      ia.IA_NDDSID[a] = sw.SW_NDDSID[w];
      ia.IA_CHLGTH[a] = sw.SW_CHLGTH[w];
      ia.IA_DRAREA[a] = sw.SW_DRAREA[w];
    }
  }
}

}  // namespace kvl::bp
