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

[[noreturn]] void stop(const std::string& message) {
  set_errrtn("make_sw");
  set_errmsg(message);
  ERROR_HANDLER_F();
}

void logical_error(const char* text, std::int32_t link) { std::printf("%s %d\n", text, link); }

// The cells of an area of link `link` from SBCT.TAB; a count below 0 (a
// link without its line in the table, or -1, "does not apply", where the
// area applies) would give a negative drainage area, which korvel turns
// into water taken away. `what` names the count ("TOTAL", "TOTAL less
// SOURCE").
std::int32_t area_cells(std::int32_t link, std::int64_t cells, const std::string& what) {
  if (cells >= 0) return static_cast<std::int32_t>(cells);
  const SbctRecord& sb = TPZ.SBCT[static_cast<std::size_t>(link)];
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
std::int32_t clockwise_branch(std::span<const std::int32_t> frmn, CellRC search, int entry,
                              std::int32_t link) {
  int SW_SIDE[10] = {};
  for (std::int32_t m : frmn) {
    std::int64_t rec = 0;
    if (ND.ND_TYPE[m] == 2) {
      rec = std::int64_t{ND.ND_RSID[m]} + 1;
    } else if (ND.ND_TYPE[m] == 3 && m >= 2 && ND.ND_RCIDX[m - 1] >= 1) {
      rec = std::int64_t{ND.ND_RSID[m - 1]} + RC.RC_NUMPTS[ND.ND_RCIDX[m - 1]] - 2;
    }
    if (rec < 1 || rec > RS.NRS) continue;
    const int side = POSCOD(RS.RS_ROW[rec], RS.RS_COL[rec], search.row, search.col);
    if (side != 0) SW_SIDE[side] = m;
  }
  int side = entry;
  if (flows_to_neighbour(entry)) {
    for (int step = 0; step < 8; ++step) {
      side = SIDE_NEXT[side];
      if (SW_SIDE[side] != 0 && ND.ND_TYPE[SW_SIDE[side]] == 3) return SW_SIDE[side];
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
  DownstreamSearch(const CellNodes& cells, std::int32_t nrec)
      : cells_(cells), nrec_(nrec),
        last_node_cell_{ND.ND_ROW[ND.NND], ND.ND_COL[ND.NND]} {}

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
      const NetwRecord& rq = TPZ.NETW[recs.front()];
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
      records_.emplace(nrec_,
                       [](std::int32_t k) { return std::pair(TPZ.NETW[k].F2, TPZ.NETW[k].F3); });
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
        const NetwRecord& rq = TPZ.NETW[*it];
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

  const CellNodes& cells_;
  std::optional<CellIndex> records_;
  std::int32_t nrec_;
  CellRC last_node_cell_;
  std::unordered_map<std::int64_t, CellRC> end_of_;
  std::unordered_set<std::int64_t> on_path_;
  std::vector<CellRC> path_;
};

}  // namespace

void MAKE_SW() {
  const std::int32_t nsbmax = std::max(TPZ.NSBMAX, 0);
  const std::int64_t ncells = raster_cells(DEM.NROWS, DEM.NCOLS);
  const float cell = DEM.DEM_CELL_SIZE;

  // 1. Subwatersheds: the links 2..NSBMAX that own a cell, in ascending
  // order. Codes of larger links match no network link and are passed over.
  std::vector<char> SW_LINKHAS(static_cast<std::size_t>(nsbmax) + 1, 0);
  std::vector<std::array<char, 5>> TW_HAS(static_cast<std::size_t>(nsbmax) + 1);
  // Visited column by column as the raster is stored: marks do not depend
  // on the order.
  for (std::int64_t p = 0; p < ncells; ++p) {
    const std::int32_t code = TPZ.SUBWTA[static_cast<std::size_t>(p)];
    const std::int32_t link = code / 10;
    if (link < 2 || link > nsbmax) continue;
    SW_LINKHAS[link] = 1;
    const std::int32_t pos = code - 10 * link;
    if (pos >= 1 && pos <= 4) TW_HAS[link][pos] = 1;
  }
  std::int32_t nsw = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l) nsw += SW_LINKHAS[l];
  ALLO_SW(nsw);
  SW.NSW = nsw;
  std::vector<std::int32_t> SW_OFLINK(static_cast<std::size_t>(nsbmax) + 1, 0);
  std::vector<std::int32_t> SW_LINK(static_cast<std::size_t>(nsw) + 1, 0);
  std::int32_t s = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l) {
    if (!SW_LINKHAS[l]) continue;
    ++s;
    SW_OFLINK[l] = s;
    SW_LINK[s] = l;
    SW.SW_ID[s] = SW.SW_SWATNO[s] = s;
    SW.SW_DRAREA[s] = static_cast<float>(area_cells(l, TPZ.SBCT[l].S4, "TOTAL")) * cell * cell;
  }

  // 2. TOPAZ subwatersheds: one record per link and position 1..4 found.
  std::int32_t ntw = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l)
    for (int pos = 1; pos <= 4; ++pos) ntw += TW_HAS[l][pos];
  ALLO_TW(ntw);
  TW.NTW = ntw;
  std::int32_t t = 0;
  for (std::int32_t l = 1; l <= nsbmax; ++l)
    for (int pos = 1; pos <= 4; ++pos) {
      if (!TW_HAS[l][pos]) continue;
      ++t;
      TW.TW_ID[t] = t;
      TW.TW_NUMB[t] = 10 * l + pos;
      TW.TW_SWID[t] = SW_OFLINK[l];
    }

  // 3. Tie each subwatershed to the node network.
  const std::int32_t nrec = TPZ.NNETW;  // the outlet's last record lists no subwatershed
  std::vector<std::int32_t> last_record(static_cast<std::size_t>(nsbmax) + 1, 0);
  for (std::int32_t k = 1; k <= nrec; ++k)
    for (int u = 1; u <= 7; ++u)
      if (const std::int32_t l = TPZ.NETW[k].U[u]; l >= 1 && l <= nsbmax) last_record[l] = k;
  const CellNodes cells(ND, ND.NND);
  DownstreamSearch walk(cells, nrec);

  for (std::int32_t l = 1; l <= nsbmax; ++l) {
    if (!SW_LINKHAS[l]) continue;
    const std::int32_t sw = SW_OFLINK[l];
    const std::int32_t k = last_record[l];
    if (k == 0) {
      logical_error("make_sw: Logical error E2, TOPAZ node", l);
      continue;
    }
    const NetwRecord& r = TPZ.NETW[k];
    std::span<const std::int32_t> here = FRMN(cells, r.F2, r.F3);
    if (!here.empty()) {
      const std::int32_t n = here.back();
      if (here.size() == 2) {
        logical_error("swdef: Logical error E4, Topaz node:", l);
        continue;
      }
      if (here.size() >= 3 && ND.ND_TYPE[n] != 2)
        logical_error("make_sw: Logical error E3, Topaz node:", l);
      SW.SW_NDUSID[sw] = n;
      SW.SW_NDDSID[sw] = ND.ND_DSID[n];
      SW.SW_HASCHN[sw] = 1;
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
      if (ND.ND_TYPE[m] != 0 && ND.ND_TYPE[m] != 1) {
        logical_error("make_sw: Logical error E1, Topaz node:", l);
        continue;
      }
      SW.SW_NDDSID[sw] = m;
      SW.SW_NDUSID[sw] = -1;
      SW.SW_HASCHN[sw] = 0;
    } else if (frmn.size() == 3) {
      SW.SW_NDDSID[sw] = clockwise_branch(frmn, search, entry, l);
      SW.SW_NDUSID[sw] = -1;
      SW.SW_HASCHN[sw] = 0;
    } else {
      logical_error("make_sw: Logical error E2, TOPAZ node", l);
    }
  }

  // 4. Channel lengths: the reaches from the channel's first node to the
  // node before its outflow node; -9999.0 marks a node without a reach.
  for (std::int32_t w = 1; w <= nsw; ++w) {
    SW.SW_CHLGTH[w] = 0.0f;
    if (SW.SW_HASCHN[w] != 1) {
      SW.SW_CHLGTH[w] = -1.0f;
      continue;
    }
    for (std::int32_t m = SW.SW_NDUSID[w]; m <= SW.SW_NDDSID[w] - 1; ++m) {
      if (ND.ND_RCIDX[m] == 0) SW.SW_CHLGTH[w] = -9999.0f;
      else SW.SW_CHLGTH[w] = SW.SW_CHLGTH[w] + RC.RC_LENGTH[ND.ND_RCIDX[m]];
    }
  }

  // 5. Incremental areas: a first-order source link with a channel splits
  // into the part along its channel and its source part.
  auto split = [&](std::int32_t w) {
    const std::int32_t n = SW.SW_NDUSID[w];
    return SW.SW_HASCHN[w] == 1 && ND.ND_TYPE[n] == 0 && ND.ND_ORD[n] == 1;
  };
  std::int32_t nia = 0;
  for (std::int32_t w = 1; w <= nsw; ++w) nia += split(w) ? 2 : 1;
  ALLO_IA(nia);
  IA.NIA = nia;
  std::int32_t a = 0;
  for (std::int32_t w = 1; w <= nsw; ++w) {
    const SbctRecord& sb = TPZ.SBCT[SW_LINK[w]];
    SW.SW_IA1ID[w] = a + 1;
    if (split(w)) {
      SW.SW_NUMIAS[w] = 2;
      ++a;
      IA.IA_ID[a] = a;
      IA.IA_SWID[a] = w;
      IA.IA_POSIDX[a] = 1;
      IA.IA_NDDSID[a] = SW.SW_NDDSID[w];
      IA.IA_CHLGTH[a] = SW.SW_CHLGTH[w];
      IA.IA_DRAREA[a] = cell * cell *
                        static_cast<float>(area_cells(SW_LINK[w], std::int64_t{sb.S4} - sb.S3,
                                                      "TOTAL less SOURCE"));
      ++a;
      IA.IA_ID[a] = a;
      IA.IA_SWID[a] = w;
      IA.IA_POSIDX[a] = 2;
      IA.IA_NDDSID[a] = SW.SW_NDUSID[w];
      IA.IA_CHLGTH[a] = -1.0f;
      IA.IA_DRAREA[a] = static_cast<float>(area_cells(SW_LINK[w], sb.S3, "SOURCE")) * cell * cell;
    } else {
      SW.SW_NUMIAS[w] = 1;
      ++a;
      IA.IA_ID[a] = a;
      IA.IA_SWID[a] = w;
      IA.IA_POSIDX[a] = 1;
      IA.IA_NDDSID[a] = SW.SW_NDDSID[w];
      IA.IA_CHLGTH[a] = SW.SW_CHLGTH[w];
      IA.IA_DRAREA[a] = SW.SW_DRAREA[w];
    }
  }
}

}  // namespace kvl::bp
