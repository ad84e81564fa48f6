// Capacities and the model state of korvel: plain structs grouped as the
// model groups its data. One ModelState lives on the heap for the whole run;
// each routine receives the groups it works on by reference.
//
// Arrays are indexed from 1 as the formulas are: a node array has IPND + 1
// slots and slot 0 is unused. Two-dimensional arrays are reached through an
// accessor that states the index order once. The sanitizer build checks
// every index of both (kCheckIndexes).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace kvl {

// ---------------------------------------------------------------------------
// Capacities named in the model's messages.
inline constexpr int IPND = 1500;  // nodes
inline constexpr int IPNL = 800;   // links
inline constexpr int IPSW = 2500;  // subwatershed records
inline constexpr int IPWW = 1200;  // subwatersheds accepted
inline constexpr int IPTW = 2500;  // TOPAZ-subwatershed records
inline constexpr int IPIA = 1500;  // incremental areas
inline constexpr int IPSG = 5000;  // gradation records
inline constexpr int IPWI = 500;   // inflow nodes per subwatershed
inline constexpr int NSIZE_MAX = 20;  // sediment size classes

// Further fixed extents of the network tables.
inline constexpr int ND_IDMAX = 3000;     // largest identifier the identifier map holds
inline constexpr int MAX_RC = 1500;       // reaches
inline constexpr int MAX_CH = 800;        // channels
inline constexpr int MAX_CS = 1500;       // cross sections
inline constexpr int MAX_CP = 40000;      // section-point records
inline constexpr int MAX_ST = 45;         // structure records
inline constexpr int MAX_BR = 10;         // bridges
inline constexpr int MAX_CL = 10;         // culverts
inline constexpr int MAX_DR = 10;         // drops
inline constexpr int MAX_MF = 15;         // other structures
inline constexpr int MAX_SB = 1500;       // bed-material records
inline constexpr int MAX_SK = 1500;       // bank-material records
inline constexpr int MF_MAXSEG = 5;       // columns of an other-structure law (4 used)

// ---------------------------------------------------------------------------
// Index checks. The sanitizer build defines _GLIBCXX_ASSERTIONS and checks
// every index of the 1-based arrays and accessors below against the slots
// they own: AddressSanitizer cannot see a wrong slot inside a fixed array
// (slot 0, or the next class of a flat node-by-class layout). Other builds
// pay nothing for them.
#if defined(_GLIBCXX_ASSERTIONS)
inline constexpr bool kCheckIndexes = true;
#else
inline constexpr bool kCheckIndexes = false;
#endif

// Reports an index outside lo..hi on standard error and aborts.
[[noreturn]] void index_fault(int index, int lo, int hi);

inline void check_index(int index, int lo, int hi) {
  if constexpr (kCheckIndexes) {
    if (index < lo || index > hi) index_fault(index, lo, hi);
  }
}

// An array of slots 1..N. Slot 0 exists (whole-array operations such as
// fill and copies include it) but is no element: indexing it is a fault.
template <class T, int N>
struct OneBased {
  std::array<T, N + 1> v{};
  T& operator[](int i) {
    check_index(i, 1, N);
    return v[static_cast<std::size_t>(i)];
  }
  const T& operator[](int i) const {
    check_index(i, 1, N);
    return v[static_cast<std::size_t>(i)];
  }
  void fill(const T& x) { v.fill(x); }
  bool operator==(const OneBased&) const = default;
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }
  static constexpr std::size_t size() { return N + 1; }
  auto begin() { return v.begin(); }
  auto end() { return v.end(); }
  auto begin() const { return v.begin(); }
  auto end() const { return v.end(); }
};

// Storage of `bytes` bytes that reads as zeros without having been written:
// fresh pages of the system, which it fills with zeros only when a page is
// first touched (model/state.cpp).
void* zeroed_pages(std::size_t bytes);
void free_zeroed_pages(void* p, std::size_t bytes);

// N values of T that start at zero without being written (zeroed_pages), so
// that an array a run never touches (the sediment arrays of a flow run, the
// inflow positions of a network without subwatersheds) costs neither writes
// nor memory. Copies copy the values; zero() sets every value back to 0 by
// taking fresh pages.
template <class T, std::size_t N>
class ZeroedArray {
 public:
  ZeroedArray() : p_(make()) {}
  ZeroedArray(const ZeroedArray& o) : p_(make()) { std::copy(o.begin(), o.end(), begin()); }
  ZeroedArray& operator=(const ZeroedArray& o) {
    if (this != &o) std::copy(o.begin(), o.end(), begin());
    return *this;
  }
  T& operator[](std::size_t i) { return p_.get()[i]; }
  const T& operator[](std::size_t i) const { return p_.get()[i]; }
  T* begin() { return p_.get(); }
  T* end() { return p_.get() + N; }
  const T* begin() const { return p_.get(); }
  const T* end() const { return p_.get() + N; }
  static constexpr std::size_t size() { return N; }
  void zero() { p_.reset(make()); }

 private:
  static_assert(std::is_trivially_copyable_v<T>);
  struct Free {
    void operator()(T* p) const { free_zeroed_pages(p, N * sizeof(T)); }
  };
  static T* make() { return static_cast<T*>(zeroed_pages(N * sizeof(T))); }
  std::unique_ptr<T, Free> p_;
};

// A per-node array, slots 1..IPND.
template <class T>
using NodeArray = OneBased<T, IPND>;
// A per-link array, slots 1..IPNL.
template <class T>
using LinkArray = OneBased<T, IPNL>;

// A node-by-class array with the node index running fastest: class k of
// node i is element i + IPND (k - 1) of the flat layout.
template <class T>
struct NodeClassArray {
  ZeroedArray<T, IPND * NSIZE_MAX> v;
  T& operator()(int node, int k) { return v[at(node, k)]; }
  const T& operator()(int node, int k) const { return v[at(node, k)]; }
  static std::size_t at(int node, int k) {
    check_index(node, 1, IPND);
    check_index(k, 1, NSIZE_MAX);
    return static_cast<std::size_t>((node - 1) + IPND * (k - 1));
  }
};

// ---------------------------------------------------------------------------
// Run settings: the project file's values over their presets, and the run
// values made during set-up. The member initialisers are the presets made
// before the project file is read.
struct RunSettings {
  // Run options.
  std::string PROJECT_BASENAME;
  int KVL_RUN_TYPE = 0;      // 0 IC pass only, 1 IC pass then events, 2 events from IC file
  int KVL_RUN_WAVE = 1;      // 1 diffusion wave, 2 dynamic wave
  int KVL_RUN_SEDIMENT = 0;
  int KVL_RUN_BANK = 0;
  int SED_NONEQ = 0;         // KVL_RUN_SEDIM_TYPE: stored, read by no computation
  int KVL_RUN_DREDGING = 0;
  int KVL_RUN_NUM_STORMEVENTS = 0;
  float KVL_RUN_TIMESTEP_SECONDS = 0.0f;
  int KVL_RUN_SMALLDEPTH = 2;
  int KVL_BC_FILE_TYPE = 1;
  int KVL_IC_FILE_TYPE = 0;
  int KVL_MP_FILE_TYPE = 0;

  // File names as written in the project file ("" = not named; a single
  // blank is the parser's "not named" for the optional ones).
  std::string KVL_ND_FILE_NAME, KVL_RC_FILE_NAME, KVL_LK_FILE_NAME, KVL_CH_FILE_NAME,
      KVL_CS_FILE_NAME, KVL_CP_FILE_NAME;
  std::string KVL_SW_FILE_NAME, KVL_IA_FILE_NAME, KVL_TW_FILE_NAME;
  std::string KVL_ST_FILE_NAME, KVL_BR_FILE_NAME, KVL_CL_FILE_NAME, KVL_DR_FILE_NAME,
      KVL_MF_FILE_NAME;
  std::string KVL_SB_FILE_NAME, KVL_SK_FILE_NAME, KVL_SD_FILE_NAME, KVL_SG_FILE_NAME;
  std::string KVL_BC_FILE_NAME, KVL_IC_FILE_NAME, KVL_BSF_FILE_NAME, KVL_BCY_FILE_NAME;
  std::string KVL_MD_FILE_NAME, KVL_MP_TS_FILE_NAME, KVL_MP_CS_FILE_NAME, KVL_MP_SZ_FILE_NAME,
      KVL_MP_DY_FILE_NAME, KVL_DG_FILE_NAME;

  // Sediment settings.
  int KVL_SED_EQUATION = 1;
  int KVL_SED_METH_POROSITY = 1;
  int KVL_SED_METH_BED_ADAPTLTH = 1;
  int KVL_SED_METH_SUS_ADAPTLTH = 1;
  int KVL_SED_METH_WASHLOAD = 1;
  int KVL_SED_METH_MIXLAYER = 1;
  int KVL_SED_METH_ROUGHNESS = 0;  // stored, read by no computation
  float KVL_SED_BED_POROSITY = 0.4f;
  int KVL_SED_WASHLOAD_CLASSES = 3;
  float KVL_SED_ADAPTLTH_WASHLOAD = 0.0f;
  float KVL_SED_ADAPTLTH_BEDLOAD = 0.01f;
  float KVL_SED_ADAPTLTH_SUSPLOAD = 0.5f;
  float KVL_SED_MIXLAYER_THICKNESS = 0.05f;
  float KVL_SED_CRIT_STRESS_DIAM_FACT = 0.5f;
  float KVL_SED_HX_VEGET_CORR = 1.0f;

  // Baseflow and downstream boundary.
  int KVL_BSF_METHOD = 2;          // 1 file, 2 area rule, 3 power law
  float KVL_BSF_DRAIN_AREA_COEFF = 0.01f;
  float KVL_BSF_DRAIN_AREA_POWER = 0.5f;
  int KVL_BCY_METHOD = 4;          // 1 stage series, 2 constant, 3 rating curve, 4 normal depth
  float KVL_BCY_CONST_ELEVATION = 0.0f;

  // Constants and presets of the run set-up.
  float GRAV = 9.81f;          // m/s2
  float MANNING_K = 1.0f;      // unit constant of Manning's formula
  float WATER_DENS = 1000.0f;  // kg/m3; replaced at WATER_TEMP by transport formula 1
  float WATER_VISC = 1e-6f;    // m2/s; likewise
  float WATER_TEMP = 10.0f;    // degrees C
  int UNITS_US = 0;            // 0 metric culvert formulas
  float BSF_COEF2 = 0.11f;     // baseflow method 2 coefficient
  float BSF_SCALE2 = 10.0f;    // baseflow method 2 multiplier
  int SW_QDIST = 1;            // subwatershed inflow split by channel length
  bool DATE_ON = true;

  // Run values made during set-up.
  bool SED_ON = false;
  bool BANK_ON = false;
  bool DRG_ON = false;
  std::string DRG_FILE;  // dredging data file, blank-filled to 128
  float RUN_DT = 0.0f;   // time step, s
  int NNODE = 0;
  float RUN_PSI = 1.0f;  // time weight of the unsteady equations
  int WAVE_CODE = 1;     // 1 diffusion wave, 3 dynamic wave
};

// ---------------------------------------------------------------------------
// Network: node geometry, identifier map, reaches, links, channels,
// subwatersheds and inflow shares.
//
// Node identifiers of the tables are mapped to node numbers once, when the
// tables are read; every array here is indexed by node or link number.
struct Network {
  int ND_COUNT = 0;
  int LK_COUNT = 0;
  int CH_COUNT = 0;

  // Node geometry and connectivity, by node number.
  NodeArray<int> ND_TYPE{};      // 0 source, 2 junction, 3 junction-cell node, 9 outlet,
                                 // 10 link start, 11..14 structure nodes
  NodeArray<int> ND_DSID{};      // downstream node number, -1 none
  NodeArray<int> ND_US2ID{};     // second upstream node number (junctions), -1 none
  NodeArray<float> ND_THALWEG{};   // bed level, m
  NodeArray<float> ND_BEDSLOPE{};
  NodeArray<float> RC_LENGTH{};    // distance to the next node, m; -1 where no reach starts
  NodeArray<float> ND_DRAREA{};    // drainage area, m2
  NodeArray<float> ND_HMIN{};      // lower bound of depth iterates, m

  // Links, by link number.
  LinkArray<int> LK_NDUSID{};
  LinkArray<int> LK_NDDSID{};
  LinkArray<int> LK_TYPE{};
  LinkArray<int> CH_NDUSID{};
  LinkArray<int> CH_NDDSID{};

  // Identifier map: node number of each node identifier -1..ND_IDMAX, -1
  // where no node has that identifier (slot id + 1 holds identifier id).
  std::array<int, ND_IDMAX + 2> ND_IDMAP_slots{};
  int& ND_IDMAP(int id) { return ND_IDMAP_slots[idmap_at(id)]; }
  int ND_IDMAP(int id) const { return ND_IDMAP_slots[idmap_at(id)]; }
  static std::size_t idmap_at(int id) {
    check_index(id, -1, ND_IDMAX);
    return static_cast<std::size_t>(id + 1);
  }

  // Subwatersheds, by subwatershed number 1..IPWW.
  int SW_COUNT = 0;
  std::array<int, IPWW + 1> SW_NINFL{};     // inflow positions in use
  std::array<int, IPWW + 1> SW_HASCHN{};    // 1: holds a channel; -1 preset
  std::array<float, IPWW + 1> SW_CHLGTH{};  // channel length, m
  std::array<float, IPWW + 1> SW_DRAREA{};  // drainage area, m2
  // Node number and share of the subwatershed hydrograph at inflow
  // position m (1..IPWI) of subwatershed s.
  ZeroedArray<int, (IPWW + 1) * (IPWI + 1)> SW_INFL_ND_v;
  ZeroedArray<float, (IPWW + 1) * (IPWI + 1)> SW_INFL_FR_v;
  int& SW_INFL_ND(int s, int m) { return SW_INFL_ND_v[infl_at(s, m)]; }
  int SW_INFL_ND(int s, int m) const { return SW_INFL_ND_v[infl_at(s, m)]; }
  float& SW_INFL_FR(int s, int m) { return SW_INFL_FR_v[infl_at(s, m)]; }
  float SW_INFL_FR(int s, int m) const { return SW_INFL_FR_v[infl_at(s, m)]; }
  static std::size_t infl_at(int s, int m) {
    check_index(s, 1, IPWW);
    check_index(m, 1, IPWI);
    return static_cast<std::size_t>(s * (IPWI + 1) + m);
  }

  // Subwatersheds and incremental areas draining to each node. A node's
  // list holds as many subwatersheds as the data send there (ND_NSW of
  // them, entries 1..ND_NSW).
  NodeArray<int> ND_NSW{};
  std::array<std::vector<int>, IPND + 1> ND_SWLIST_rows{};
  int ND_SWLIST(int n, int j) const {
    const std::vector<int>& row = ND_SWLIST_rows[swlist_row_at(n)];
    check_index(j, 1, static_cast<int>(row.size()));
    return row[static_cast<std::size_t>(j - 1)];
  }
  // Appends subwatershed sw to node n's list.
  void ND_SWLIST_add(int n, int sw) {
    ND_SWLIST_rows[swlist_row_at(n)].push_back(sw);
    ND_NSW[n] += 1;
  }
  static std::size_t swlist_row_at(int n) {
    check_index(n, 1, IPND);
    return static_cast<std::size_t>(n);
  }
  NodeArray<float> ND_IA_CHLGTH{};  // channel length of the areas draining here, m
  NodeArray<float> ND_IA_DRAREA{};  // their area, m2

  // TOPAZ subwatersheds in record order: code (10 x link + position) and
  // the identifier of the subwatershed each belongs to.
  int TW_COUNT = 0;
  std::array<int, IPTW + 1> TW_NUMB{};
  std::array<int, IPTW + 1> TW_SWID{};

  // Link-characteristics table: 7 integer columns per link.
  //  1 node count, 2 first node, 3 upstream connection (0 source, 1 plain
  //  start, 2 junction), 4 second upstream node of the first node, 5 first
  //  node, 6 node below the last node, 7 link kind 1..9.
  std::array<std::array<int, 8>, IPNL + 1> ILNCHR_rows{};
  int& ILNCHR(int link, int col) { return ILNCHR_rows[row_at(link)][col_at(col, 7)]; }
  int ILNCHR(int link, int col) const { return ILNCHR_rows[row_at(link)][col_at(col, 7)]; }

  // Chains of the run set-up: for every source link, in link order, the
  // source link (column 1) and the link of kind 1 to 3 that ends its run of
  // structure links (column 2, 0 when none follows). LK_NCHAIN rows in use.
  int LK_NCHAIN = 0;
  std::array<std::array<int, 3>, IPNL + 1> LK_CHAIN_rows{};
  int& LK_CHAIN(int row, int col) { return LK_CHAIN_rows[row_at(row)][col_at(col, 2)]; }
  int LK_CHAIN(int row, int col) const { return LK_CHAIN_rows[row_at(row)][col_at(col, 2)]; }

  // Checked positions of the link-row tables above.
  static std::size_t row_at(int link) {
    check_index(link, 1, IPNL);
    return static_cast<std::size_t>(link);
  }
  static std::size_t col_at(int col, int ncols) {
    check_index(col, 1, ncols);
    return static_cast<std::size_t>(col);
  }
};

// ---------------------------------------------------------------------------
// Cross sections: the section-point list and the per-node point indexes.
//
// The points of node k are the list entries CS_LASTPT(k-1)+1 .. CS_LASTPT(k)
// (from 1 for node 1), in lateral order. Bank and toe indexes are local to
// the section (1 = its first point). A segment between local points j and
// j+1 counts only where CP_FLAG(j) = 1 and carries CP_N(j).
struct Sections {
  int CP_NPTS = 0;
  std::vector<float> CP_W;    // lateral position, m   (slots 1..CP_NPTS)
  std::vector<float> CP_Z;    // elevation, m
  std::vector<float> CP_N;    // Manning n
  std::vector<int> CP_FLAG;   // 1: the segment to the next point counts
  NodeArray<int> CS_LASTPT{};
  NodeArray<int> CS_LBANK{};
  NodeArray<int> CS_LTOE{};
  NodeArray<int> CS_RTOE{};
  NodeArray<int> CS_RBANK{};

  // Change stamps: every writer of node k's points, or of its point count,
  // bank or toe numbers, calls touched(k) once it is done. The kept section
  // evaluations (XsMemo) of a node serve while its stamp is the one they
  // were taken at.
  NodeArray<std::uint64_t> CS_STAMP{};
  std::uint64_t CS_CLOCK = 0;  // the last stamp given
  void touched(int k) { CS_STAMP[k] = ++CS_CLOCK; }

  // The stations between which the material under node k's section is
  // measured (side 1 left, 2 right; m): its first and last points' as the
  // pass with sediment started.
  std::array<float, (IPND + 1) * 2> CS_XMAT_v{};
  float& CS_XMAT(int k, int side) { return CS_XMAT_v[at_side(k, side)]; }
  float CS_XMAT(int k, int side) const { return CS_XMAT_v[at_side(k, side)]; }
  static std::size_t at_side(int k, int side) {
    check_index(k, 1, IPND);
    check_index(side, 1, 2);
    return static_cast<std::size_t>(k * 2 + side - 1);
  }
  // Material that the junction-bed rule added under node k's section (m2,
  // less than 0 where it lowered it) since the sediment step last took it
  // up, which the sediment step books and puts into the flow at the node.
  NodeArray<double> CS_JNBED_AREA{};

  // First list entry of node k's section.
  int first(int k) const {
    check_index(k, 1, IPND);
    return k == 1 ? 1 : CS_LASTPT[k - 1] + 1;
  }
  // Number of points of node k's section.
  int npts(int k) const { return CS_LASTPT[k] - first(k) + 1; }
};

// ---------------------------------------------------------------------------
// Section evaluations kept for reuse. The sweeps evaluate every node's
// section at depths above its bed that often repeat bit for bit from one
// sweep to the next; each node keeps a copy of its section's points as last
// evaluated (their elevations also taken above the bed, the copy's origin),
// their n^1.5, and the values at its last few depths. A kept value serves
// only while the section's change stamp (Sections::CS_STAMP) is the one the
// copy was taken at and the bed is the copy's origin; the sanitizer build
// also checks that the points are still the same bit for bit, so that a
// writer that forgot its stamp is found (model/flow/xs_hydraulics.cpp). Not
// model state: every result is the same with or without it.
inline constexpr int XS_MEMO_PTS = 8;     // larger sections are evaluated afresh
inline constexpr int XS_MEMO_LEVELS = 6;  // depths kept per node
struct XsMemoLevel {  // the values at one kept depth
  float A = 0.0f, T = 0.0f, P = 0.0f, K = 0.0f, alpha = 1.0f, beta = 1.0f;
  float n[3] = {0.0f, 0.0f, 0.0f};  // zone n's of the zones that exist
  bool full = false;                // all values set, not only K
  // The node hydraulics at this depth for the discharge Q and gravity g
  // last asked (when hyd is set).
  bool hyd = false;
  float Q = 0.0f, g = 0.0f, R = 0.0f, V = 0.0f, D = 0.0f, Fr = 0.0f, Sf = 0.0f, E = 0.0f;
};
struct XsMemoNode {
  int npts = 0, lb = 0, rb = 0;  // npts 0: no copy held
  std::uint64_t stamp = 0;       // the section's change stamp at the copy
  float bed = 0.0f;              // origin of ZR and of the kept depths, m
  std::array<float, XS_MEMO_PTS + 1> W{}, Z{}, N{}, N15{};  // local points 1..npts
  std::array<float, XS_MEMO_PTS + 1> ZR{};                  // Z - bed
  std::array<int, XS_MEMO_PTS + 1> F{};
  std::array<bool, 3> zone{};  // which of the three zones the section has
  std::array<float, XS_MEMO_LEVELS> d{};        // kept depths above bed, m
  std::array<unsigned, XS_MEMO_LEVELS> used{};  // last use of each (0: none kept)
  std::array<XsMemoLevel, XS_MEMO_LEVELS> level{};
  unsigned clock = 0;
  // Composite n's made of each zone's sums, by the bits of the quotient
  // they are the power of: four per zone, the quotient's last two bits
  // choosing the entry (no quotient has the bits of an unused key).
  std::array<std::array<std::uint32_t, 4>, 3> zone_n_key{{{~0u, ~0u, ~0u, ~0u},
                                                          {~0u, ~0u, ~0u, ~0u},
                                                          {~0u, ~0u, ~0u, ~0u}}};
  std::array<std::array<float, 4>, 3> zone_n{};
};
struct XsMemo {
  std::vector<XsMemoNode> node;  // by node number, grown as nodes are met
};
// ---------------------------------------------------------------------------
// Node hydraulic state at the accepted level, with the _NEW twins of the
// sweeps, and the per-subsection values.
struct NodeHydraulics {
  // Accepted time level.
  NodeArray<float> ND_Q{}, ND_DEPTH{}, ND_STAGE{}, ND_AREA{}, ND_WIDTH{}, ND_WPERIM{},
      ND_HRADIUS{}, ND_HDEPTH{}, ND_CONVEY{}, ND_VEL{}, ND_FROUDE{}, ND_FSLOPE{}, ND_EHEAD{};
  // Iterates of the sweeps of a time step.
  NodeArray<float> ND_Q_NEW{}, ND_DEPTH_NEW{}, ND_STAGE_NEW{}, ND_AREA_NEW{}, ND_WIDTH_NEW{},
      ND_WPERIM_NEW{}, ND_HRADIUS_NEW{}, ND_HDEPTH_NEW{}, ND_CONVEY_NEW{}, ND_VEL_NEW{},
      ND_FROUDE_NEW{}, ND_FSLOPE_NEW{}, ND_EHEAD_NEW{};
  NodeArray<float> ND_BETA{}, ND_BETA_OLD{};  // momentum coefficient
  // The remainder of a depth: the sweeps' corrections add up in ND_DEPTH +
  // ND_DEPTH_LO, the depth moving once the remainder passes about a unit
  // in its last place (fl_update); continuity stores the
  // remainder's water and the level rises count it, so a reach's storage
  // and levels move in steps finer than a depth can (accepted level and
  // iterate).
  NodeArray<float> ND_DEPTH_LO{}, ND_DEPTH_LO_NEW{};

  // Zone (subsection) values: left overbank, main channel, right overbank.
  NodeArray<float> ND_MANNING_LOB{}, ND_MANNING_MC{}, ND_MANNING_ROB{};
  NodeArray<float> ND_AREA_LOB{}, ND_AREA_MC{}, ND_AREA_ROB{};
  NodeArray<float> ND_WIDTH_LOB{}, ND_WIDTH_MC{}, ND_WIDTH_ROB{};
  NodeArray<float> ND_HDEPTH_LOB{}, ND_HDEPTH_MC{}, ND_HDEPTH_ROB{};
  NodeArray<float> ND_Q_LOB{}, ND_Q_MC{}, ND_Q_ROB{};
  // Previous-level twins of the zone values the sediment step moves.
  NodeArray<float> ND_AREA_LOB_OLD{}, ND_AREA_MC_OLD{}, ND_AREA_ROB_OLD{};
  NodeArray<float> ND_WIDTH_LOB_OLD{}, ND_WIDTH_MC_OLD{}, ND_WIDTH_ROB_OLD{};
  NodeArray<float> ND_Q_LOB_OLD{}, ND_Q_MC_OLD{}, ND_Q_ROB_OLD{};
  NodeArray<float> ND_BED_MANNING{};  // composite n between the bank toes

  // Flow solution: corrections of a sweep, the double-sweep relation
  // dQ = E dh + F, its lower bound, and the conveyance derivative.
  NodeArray<float> ND_DH{}, ND_DQ{};
  NodeArray<float> ND_SWPE{}, ND_SWPF{};
  NodeArray<float> ND_SWPMIN{};
  NodeArray<float> ND_DKDH{};       // dK/dh at the accepted level
  NodeArray<float> ND_RELAX{};      // relaxation of the structure equations
  NodeArray<float> ND_Q_INIT{};     // discharge at the end of set-up
  NodeArray<float> ND_QHALF_INIT{}; // half of it: least scale of the relation limits
  // 1 where a link's last node, above a junction, passes into it what its
  // own depth carries at control (fl_end_ctrl): the junction's water
  // stands below it and does not hold its level.
  NodeArray<int> ND_END_CTRL{};
  NodeArray<int> ND_END_CTRL_START{};  // the same as a step starts
  // Maxima of the event.
  NodeArray<float> ND_QMAX{}, ND_STAGEMAX{};
  NodeArray<float> ND_MIXLYR_THICK{};  // mixing-layer thickness for the output, m
};

// ---------------------------------------------------------------------------
// Reach values (per reach, indexed by the reach's upstream node).
struct ReachValues {
  // Reach discharge, discharge squared and conveyance, weighted between the
  // reach's two nodes by SEG_WMOM; _OLD holds the previous time level.
  // (The reach's own friction slope is not kept: no computation reads it.)
  NodeArray<float> SEG_Q{}, SEG_Q2{}, SEG_CONVEY{};
  NodeArray<float> SEG_Q_OLD{}, SEG_Q2_OLD{}, SEG_CONVEY_OLD{};
  NodeArray<float> SEG_WMOM{};   // spatial weight of the friction terms
  NodeArray<float> SEG_WCONT{};  // spatial weight of storage and velocity terms
  // Front share of a reach (fl_wfront, fl_continuity_row): 0 to 0.5.
  NodeArray<float> SEG_WFRONT{};
  NodeArray<float> SEG_PSIDX{};  // time weight over the reach length

  // Linearised rows of one sweep: DH1 dh_up + DQ1 dQ_up + DH2 dh_down +
  // DQ2 dQ_down = RES, for continuity and momentum. The structure routines
  // write them at the structure node S, tying node S-1 to node S.
  NodeArray<float> SEG_CONT_DH1{}, SEG_CONT_DQ1{}, SEG_CONT_DH2{}, SEG_CONT_DQ2{},
      SEG_CONT_RES{};
  NodeArray<float> SEG_MOM_DH1{}, SEG_MOM_DQ1{}, SEG_MOM_DH2{}, SEG_MOM_DQ2{}, SEG_MOM_RES{};
  // Terms of the previous time level, and continuity's lateral inflow term.
  NodeArray<float> SEG_CONT_OLD{}, SEG_MOM_OLD{}, SEG_CONT_LAT{};
  // 1 where the reach's momentum row gives way to its upstream node's
  // control row (fl_ctrl): the node's discharge is what its depth passes
  // at critical or normal flow, whichever is more.
  NodeArray<int> SEG_CTRL{};
  NodeArray<int> SEG_CTRL_START{};  // the same as a step starts
};

// ---------------------------------------------------------------------------
// Boundary values: inflows, baseflow, downstream stage.
struct BoundaryValues {
  NodeArray<float> BC_INFLOW{};      // inflow at each node, new time, m3/s
  NodeArray<float> BC_INFLOW_OLD{};  // the same at the previous time
  NodeArray<float> BC_BASEFLOW{};    // floor of the source inflows, m3/s

  // Downstream stage (m) and the stage series consumed record by record:
  // times in seconds from the storm event's start.
  float BY_STAGE = 0.0f;
  float BY_TEND = 0.0f;
  float BY_TPREV = 0.0f, BY_ZPREV = 0.0f;
  float BY_TNEXT = 0.0f, BY_ZNEXT = 0.0f;
  // Rating curve: discharges (m3/s, increasing) and their stages (m), one
  // entry per point, kept for the whole run once read.
  std::vector<float> BY_RC_Q, BY_RC_Z;

  // Sediment inflow per size class and node, m3/s. Unlike the node-by-class
  // arrays, the class index runs fastest: class k of node i is element
  // k + 20 (i - 1) of the flat layout.
  struct ClassNodeArray {
    ZeroedArray<float, NSIZE_MAX * IPND> v;
    float& operator()(int k, int node) { return v[at(k, node)]; }
    const float& operator()(int k, int node) const { return v[at(k, node)]; }
    static std::size_t at(int k, int node) {
      check_index(k, 1, NSIZE_MAX);
      check_index(node, 1, IPND);
      return static_cast<std::size_t>((k - 1) + NSIZE_MAX * (node - 1));
    }
  };
  ClassNodeArray BC_SED_INFLOW;
  int BC_NSIZE = 0;  // sediment values per hydrograph in the inflow file

  // Ramp weights of the lateral inflow over the first four sweeps of a step.
  std::array<float, 5> BC_RAMP{};

  // Inflow file: its sub-type, and the header of the current storm event
  // (start date and time, hydrograph count, unit codes, duration D in s).
  int BC_SUBTYPE = 0;
  int BC_NHYD = 0;
  int BC_TUNIT = 0;   // time unit: 1 s, 2 min, 3 h
  int BC_TUNIT2 = 0;  // second unit code: read, not used
  int BC_SUNIT = 0;   // sediment unit: 2 divides the values by 2650
  float BC_DURATION = 0.0f;
  int BC_YEAR = 0, BC_MONTH = 0, BC_DAY = 0, BC_HOUR = 0, BC_MINUTE = 0, BC_SECOND = 0;

  // Time-series hydrographs: the earlier and the later time set (time in s
  // from the event start; discharge of hydrograph k in slot k; sediment
  // value of hydrograph k, class j at bc_qs(k, j)) and each hydrograph's
  // node. Made for one event and grown as the sets are read. The line of
  // each set's time in the file names it in messages (0: the set of no
  // inflow at the event's end, which no line gives).
  float BC_TSET1 = 0.0f, BC_TSET2 = 0.0f;
  int BC_TSET1_LINE = 0, BC_TSET2_LINE = 0;
  std::vector<int> BC_HYD_ID;
  std::vector<float> BC_Q1, BC_Q2;
  std::vector<float> BC_QS1, BC_QS2;
  std::size_t bc_qs(int k, int j) const {
    return static_cast<std::size_t>((k - 1) * BC_NSIZE + (j - 1));
  }

  // Parametric hydrographs and cell summaries, hydrograph k in slot k with
  // its node, subwatershed or cell code in BC_HYD_ID: base, peak and knee
  // discharge (m3/s); times of peak, knee and end (s; the gamma form keeps
  // its exponent in BC_TB); sediment rate at peak and knee (kg/s, class j
  // at bc_qs(k, j)); for cell summaries, the subwatershed that receives
  // hydrograph k. Made for one event and grown as the hydrographs are read.
  std::vector<float> BC_QB, BC_QP, BC_QK, BC_TP, BC_TK, BC_TB;
  std::vector<float> BC_SP, BC_SK;
  std::vector<int> BC_HYD_SW;
};

// ---------------------------------------------------------------------------
// Structure records: bridges, culverts, drops and other structures.
//
// Until db_st_order has run, element k is the k-th record of its table;
// afterwards it belongs to the k-th structure node of the kind in node order.
// The *_RECNO lists give, for the k-th structure node of each kind, its
// record number in the table.
struct StructureRecords {
  // Bridges.
  int BR_COUNT = 0;
  std::array<int, MAX_BR + 1> BR_RECNO{};
  std::array<float, MAX_BR + 1> BR_ELEV{};    // reference elevation, m
  std::array<float, MAX_BR + 1> BR_LOSSC{};   // loss coefficient
  std::array<float, MAX_BR + 1> BR_KPIER{};   // pier-shape coefficient
  std::array<float, MAX_BR + 1> BR_SSLOPE{};  // side slope of the opening
  std::array<float, MAX_BR + 1> BR_WIDTH{};   // bottom width of the opening, m
  std::array<float, MAX_BR + 1> BR_WPIER{};   // total pier width, m
  std::array<int, MAX_BR + 1> BR_REGIME{};    // 1 or 2

  // Culverts.
  int CL_COUNT = 0;
  std::array<int, MAX_CL + 1> CL_RECNO{};
  std::array<int, MAX_CL + 1> CL_TYPE{};      // barrel shape code
  std::array<int, MAX_CL + 1> CL_INLET{};     // inlet code
  std::array<float, MAX_CL + 1> CL_KE{};      // entrance loss coefficient
  std::array<float, MAX_CL + 1> CL_MANN{};    // Manning n of the barrel
  std::array<int, MAX_CL + 1> CL_NBARREL{};
  std::array<float, MAX_CL + 1> CL_LENGTH{};  // barrel length, m
  std::array<float, MAX_CL + 1> CL_RISE{};    // diameter or rise, m
  std::array<float, MAX_CL + 1> CL_SPAN{};    // span, m
  std::array<float, MAX_CL + 1> CL_ZOUTLET{}; // outlet invert, m
  std::array<float, MAX_CL + 1> CL_ZINLET{};  // inlet invert, m
  std::array<float, MAX_CL + 1> CL_EXTRA1{};  // held with the culvert, unused
  std::array<float, MAX_CL + 1> CL_EXTRA2{};
  std::array<int, MAX_CL + 1> CL_FLOWTYPE{};  // 1 to 4
  std::array<float, MAX_CL + 1> CL_QLIM{};    // limit of unsubmerged inlet flow per barrel, m3/s

  // Drops.
  int DR_COUNT = 0;
  std::array<int, MAX_DR + 1> DR_RECNO{};
  std::array<float, MAX_DR + 1> DR_BWIDTH{};  // bottom width of the crest section, m
  std::array<float, MAX_DR + 1> DR_LOSSC{};   // loss coefficient
  std::array<float, MAX_DR + 1> DR_LENGTH{};  // length of the friction reach, m
  std::array<float, MAX_DR + 1> DR_SSLOPE{};  // side slope of the crest section
  std::array<float, MAX_DR + 1> DR_ELEV{};    // structure elevation, m
  std::array<int, MAX_DR + 1> DR_REGIME{};    // 1 to 3

  // Other structures: a law of up to four segments of coefficients A, B, C.
  int MF_COUNT = 0;
  std::array<int, MAX_MF + 1> MF_RECNO{};
  std::array<std::array<float, MF_MAXSEG + 1>, MAX_MF + 1> MF_NLAW_A{}, MF_NLAW_B{}, MF_NLAW_C{};
  std::array<int, MAX_MF + 1> MF_NSEG{};
  std::array<int, MAX_MF + 1> MF_SHAPE{};
  std::array<float, MAX_MF + 1> MF_MANN{};     // Manning n
  std::array<float, MAX_MF + 1> MF_LENGTH{};   // length of the friction reach, m
  std::array<float, MAX_MF + 1> MF_ZINLET{};   // inlet level, m
  std::array<float, MAX_MF + 1> MF_ZRATING{};  // datum of the rating depth, m
  std::array<float, MAX_MF + 1> MF_ZOUTLET{};  // 2 MF_ZRATING - MF_ZINLET, m
  std::array<float, MAX_MF + 1> MF_EXTRA1{};   // held with the structure, unused
  std::array<float, MAX_MF + 1> MF_EXTRA2{};
  std::array<int, MAX_MF + 1> MF_REGIME{};     // 1 or 2
  std::array<float, MAX_MF + 1> MF_DEPTH{};    // rating depth carried between calls, m
};

// ---------------------------------------------------------------------------
// Sediment state: size classes, bed layers, transport, banks.
struct SedimentState {
  // Per-class values, slots 1..20; class limits, slots 1..21.
  using ClassValues = std::array<float, NSIZE_MAX + 1>;
  using ClassLimits = std::array<float, NSIZE_MAX + 2>;

  // A per-node, per-bank array: side 1 is the left bank, 2 the right;
  // the node index runs fastest.
  struct NodeSideArray {
    std::array<float, IPND * 2> v{};
    float& operator()(int node, int side) { return v[at(node, side)]; }
    const float& operator()(int node, int side) const { return v[at(node, side)]; }
    static std::size_t at(int node, int side) {
      check_index(node, 1, IPND);
      check_index(side, 1, 2);
      return static_cast<std::size_t>((node - 1) + IPND * (side - 1));
    }
  };
  // Node by class by bank side, node fastest, then class.
  struct NodeClassSideArray {
    ZeroedArray<float, IPND * NSIZE_MAX * 2> v;
    float& operator()(int node, int k, int side) { return v[at(node, k, side)]; }
    const float& operator()(int node, int k, int side) const { return v[at(node, k, side)]; }
    static std::size_t at(int node, int k, int side) {
      check_index(node, 1, IPND);
      check_index(k, 1, NSIZE_MAX);
      check_index(side, 1, 2);
      return static_cast<std::size_t>((node - 1) + IPND * (k - 1) + IPND * NSIZE_MAX * (side - 1));
    }
  };

  // Size classes, fine to coarse (filled by the network assembly).
  int SD_NCLASS = 0;
  ClassValues SD_DIAM{};  // representative diameter, m
  ClassLimits SD_DLIM{};  // limits, m: element 1 the lower limit of class 1,
                          // element k + 1 the upper limit of class k
  ClassValues SD_SPGR{};  // specific gravity of the grains

  // Main-channel bed: mixing layer over a middle layer over the base
  // material, above a non-erodible bottom. Layer sizes are section areas, m2.
  NodeArray<float> ND_HARD_ELEV{};        // non-erodible bottom, m
  NodeArray<float> ND_MIXLYR_AREA{};
  NodeArray<float> ND_MIXLYR_AREA_OLD{};
  NodeArray<float> ND_SBSLYR_AREA{};
  NodeArray<float> ND_SBSLYR_AREA_OLD{};
  NodeArray<float> ND_MIXLYR_THK_USER{};  // thickness the section update uses, m
  NodeSideArray ND_LYR_BOT;               // mixing-layer bottom at the toes, m
  NodeSideArray ND_LYR_LOW;               // lowest that bottom has been, m
  NodeArray<float> ND_BEDW_MIN{};         // narrowing limit of the bed, m
  NodeArray<float> ND_BED_D50{};          // of the mixing layer, m
  NodeArray<float> ND_BED_D90{};
  NodeArray<float> ND_POROSITY{};
  NodeArray<int> ND_BED_EXCH{};           // 0: no exchange with the bed

  // Size fractions (each node's column sums to 1): mixing layer, middle
  // layer, base material; main channel and both overbanks.
  NodeClassArray<float> SZ_BED_FRCT_TOP;
  NodeClassArray<float> SZ_BED_FRCT_TOP_LOB;
  NodeClassArray<float> SZ_BED_FRCT_TOP_ROB;
  NodeClassArray<float> SZ_BED_FRCT_MID;
  NodeClassArray<float> SZ_BED_FRCT_MID_LOB;
  NodeClassArray<float> SZ_BED_FRCT_MID_ROB;
  NodeClassArray<float> SZ_BED_FRCT_ORG;
  NodeClassArray<float> SZ_BED_FRCT_ORG_LOB;
  NodeClassArray<float> SZ_BED_FRCT_ORG_ROB;

  // Transport as volumes: discharge m3/s, concentration by volume. The
  // overbank twins stay zero.
  NodeClassArray<float> SZ_SED_DISCH, SZ_SED_DISCH_OLD;
  NodeClassArray<float> SZ_SED_CONC, SZ_SED_CONC_OLD;
  NodeClassArray<float> SZ_SED_DISCH_LOB, SZ_SED_DISCH_LOB_OLD;
  NodeClassArray<float> SZ_SED_CONC_LOB, SZ_SED_CONC_LOB_OLD;
  NodeClassArray<float> SZ_SED_DISCH_ROB, SZ_SED_DISCH_ROB_OLD;
  NodeClassArray<float> SZ_SED_CONC_ROB, SZ_SED_CONC_ROB_OLD;
  NodeArray<float> ND_SED_DISCH{}, ND_SED_DISCH_OLD{};
  NodeArray<float> ND_SED_CONC{}, ND_SED_CONC_OLD{};
  NodeArray<float> ND_SED_DISCH_LOB{}, ND_SED_DISCH_LOB_OLD{};
  NodeArray<float> ND_SED_CONC_LOB{}, ND_SED_CONC_LOB_OLD{};
  NodeArray<float> ND_SED_DISCH_ROB{}, ND_SED_DISCH_ROB_OLD{};
  NodeArray<float> ND_SED_CONC_ROB{}, ND_SED_CONC_ROB_OLD{};
  NodeClassArray<float> SZ_LAT_INFLOW, SZ_LAT_INFLOW_OLD;  // m3/s
  // What the junction-bed rule took from the beds of a junction's inflowing
  // ends in the step, entering with the junction node's inflow, m3/s.
  NodeClassArray<float> SZ_JNBED_INFLOW;
  NodeClassArray<float> SZ_BED_AREA_CHANGE;  // of the step, m2, + deposition

  // Network sediment step: values kept from node to node and step to step.
  NodeArray<float> ND_BED_START{};      // bed level at the start of the step, m
  NodeArray<float> ND_BED_AREA_STEP{};  // bed-area change of the step, m2, + deposition
  // What a node's section has not yet taken of its bed-area changes, m2: at
  // a level of some hundred metres a point moves only in steps of about
  // 6e-5 m, so each change leaves a remainder for the node's next change.
  NodeArray<float> ND_BED_AREA_CARRY{};
  // Storage weight of node i in the transport equation of the reach from
  // node i - 1, this step and the step before.
  NodeArray<float> ND_SED_THETA{}, ND_SED_THETA_OLD{};
  ClassValues SD_FALL_VEL{};            // fall velocity of each class, m/s
  ClassValues SED_CAP_POT{};            // potential capacity at the current node, m3/s
  NodeClassArray<float> SZ_ADAPT_COEF;  // adaptation coefficient (inverse length), 1/m
  NodeClassArray<float> SZ_SED_CAP;     // capacity with the node's new fractions, m3/s
  float SED_ALPHA_BED = 0.0f;  // bed-load adaptation coefficient, 1/m
  float SED_A_SUS = 0.0f;      // suspended-load factor a
  float SED_A_SUS3 = 0.0f;     // suspended-load factor of method 3, from node to node

  // Bed change and yields. Bed-area changes are m2 of section (+ deposition):
  // of the step and accumulated over the pass. Yields are volumes, m3, that
  // passed the node (sediment), or were routed to it from the uplands or the
  // banks: HYDR over the storm event, ACC over the pass.
  NodeArray<float> ND_BED_AREA_CHANGE{}, ND_BED_ACC_AREA_CHANGE{};
  // The change of the area under each node's section points, accumulated
  // over the pass (m2, + where the section gained material): whatever moved
  // the points (the bed's change, bank erosion and failure, the junction-bed
  // rule). Booked in double (ND_SECT_AREA_BOOKED) and shown in single
  // precision; ND_SECT_SOLID_BOOKED is the solid part of the same changes,
  // each taken at the porosity of the material it moved (m2 of solids).
  NodeArray<float> ND_SECT_ACC_AREA_CHANGE{};
  NodeArray<double> ND_SECT_AREA_BOOKED{}, ND_SECT_SOLID_BOOKED{};
  // The sediment the flow holds per metre of the channel each node stands
  // for, as the transport equation stores it (m2): Qs / U over each reach
  // beside the node, by the reach's storage weight of the node.
  NodeArray<float> ND_SED_HELD{};
  // What the event's sediment budget starts from, and the sediment that
  // entered from the uplands, left at the outlet and was dredged over the
  // event so far (m3 of solids).
  struct EventBudget {
    NodeArray<double> area{};    // area under the section points, m2
    NodeArray<double> booked{};  // ND_SECT_AREA_BOOKED
    NodeArray<double> solid{};   // ND_SECT_SOLID_BOOKED
    double toes = 0.0, held = 0.0, carry = 0.0;  // m3
    double upland = 0.0, banks = 0.0, out = 0.0, dredged = 0.0;
  };
  EventBudget SED_EVENT;
  NodeArray<float> ND_SED_YLD_HYDR{}, ND_SED_YLD_ACC{};
  NodeArray<float> ND_BANK_SED_YLD_HYDR{}, ND_BANK_SED_YLD_ACC{};
  NodeArray<float> ND_UPLAND_SED_YLD_HYDR{}, ND_UPLAND_SED_YLD_ACC{};
  NodeClassArray<float> SZ_BED_ACC_AREA_CHANGE;
  NodeClassArray<float> SZ_SED_YLD_HYDR, SZ_SED_YLD_ACC;
  NodeClassArray<float> SZ_BANK_SED_YLD_HYDR, SZ_BANK_SED_YLD_ACC;
  NodeClassArray<float> SZ_UPLAND_SED_YLD_HYDR, SZ_UPLAND_SED_YLD_ACC;

  // Banks: loose material at the toes (m2 of section), bank gradation and
  // the bank properties of both sides.
  NodeClassSideArray SZ_TOE_STORE;
  // Solids per metre (m2) that bank erosion gave the flow and the bank's
  // points have still to give up: a retreat below what single precision
  // shows at the bank's stations waits for the next.
  NodeSideArray ND_BANK_OWED;
  NodeClassArray<float> SZ_BANK_FRCT;
  NodeSideArray SK_DENS, SK_TAUC, SK_POROSITY, SK_TAU_RATIO, SK_COHESION;
  NodeSideArray SK_FRICT_ANGLE;  // radians

  // Bank erosion and failure of the step: the bank material delivered at
  // each node (m3, per class and in total), the sum of its toe retreats (m)
  // and the largest bank shear met (Pa) over the pass, and whether any bank
  // failed in the last failure test. The upland and bank volumes of the step
  // routed down to each node (m3) are the yields' working arrays.
  NodeClassArray<float> SZ_BANK_SUPPLY;
  NodeArray<float> ND_BANK_SUPPLY{};
  NodeArray<float> ND_BANK_RETREAT{}, ND_BANK_TAUMAX{};
  bool BANK_FAIL_FLAG = false;
  NodeClassArray<float> SZ_UPL_ROUTED, SZ_BANK_ROUTED;

  // Dredging (DRG_ON): the current block of the dredging data file and the
  // rate it gives each node (model/sediment/dredging). The file stays open
  // in the run control from set-up to the run's end, read one block ahead.
  struct Dredging {
    bool DRG_ACTIVE = false;  // the current block has entries
    int DRG_NNODE = 0;        // nodes of the network
    int DRG_TUNIT = 0;        // time-unit code of the file
    int DRG_NCUR = 0;         // entries of the current block
    int DRG_NNEXT = 0;        // entries of the next block
    float DRG_TCUR = 0.0f;    // start of the current block, s
    float DRG_TNEXT = 0.0f;   // start of the next block, s; DRG_TCUR when none follows
    std::vector<float> DRG_LOC;        // node of each entry of the current block
    std::vector<float> DRG_RATE;       // its rate, m3/day
    std::vector<float> DRG_NODE_RATE;  // rate of every node 1..DRG_NNODE, m3/day
  };
  Dredging DRG;

  // Working copy of a section's stations and elevations as the bed change
  // of one node found them (xs_bedchg), kept here so that no step
  // allocates it anew.
  std::vector<float> XS_BEFORE;
};

// ---------------------------------------------------------------------------
// Output requests: what the chart data file asks to be written. Node numbers
// are network node numbers; intervals are counts of time steps. Code lists
// hold output codes; entries 1 to 10 start at -1 (no code read), the rest 0.
inline constexpr int MP_MAXVAR = 30;    // codes per kind of chart
inline constexpr int MP_MAXCHART = 30;  // profile charts

struct OutputRequests {
  using CodeList = std::array<int, MP_MAXVAR + 1>;
  using ChartValues = std::array<int, MP_MAXCHART + 1>;

  // Time series at nodes; an interval of 0 or less is no series there.
  int MP_TS_NVAR = 0;
  CodeList MP_TS_VARS{};
  NodeArray<int> MP_TS_INTV{};
  // Cross sections at nodes.
  NodeArray<int> MP_CS_INTV{};
  // Size classes at nodes.
  int MP_SZ_NVAR = 0;
  CodeList MP_SZ_VARS{};
  NodeArray<int> MP_SZ_INTV{};
  // Longitudinal profiles: node lists of up to IPND nodes per chart, with
  // each node's distance from the chart's first node (m).
  int MP_PR_NVAR = 0;
  CodeList MP_PR_VARS{};
  int MP_PR_NCHART = 0;
  ChartValues MP_PR_NNODE{};
  ChartValues MP_PR_INTV{};
  std::vector<int> MP_PR_NODES_v = std::vector<int>((MP_MAXCHART + 1) * (IPND + 1), 0);
  std::vector<float> MP_PR_DIST_v = std::vector<float>((MP_MAXCHART + 1) * (IPND + 1), 0.0f);
  int& MP_PR_NODES(int chart, int k) { return MP_PR_NODES_v[chart * (IPND + 1) + k]; }
  int MP_PR_NODES(int chart, int k) const { return MP_PR_NODES_v[chart * (IPND + 1) + k]; }
  float& MP_PR_DIST(int chart, int k) { return MP_PR_DIST_v[chart * (IPND + 1) + k]; }
  float MP_PR_DIST(int chart, int k) const { return MP_PR_DIST_v[chart * (IPND + 1) + k]; }
  // Snapshots of every node; 0 is none.
  int MP_SNP_INTV = 0;

  bool MP_ON = false;     // some chart output is on: the run control writes results
  bool MP_CS_ON = false;  // cross-section output is on
  bool MP_SZ_ON = false;  // size-class output is on
};

// ---------------------------------------------------------------------------
// The whole model state.
struct ModelState {
  RunSettings run;
  Network net;
  Sections sec;
  NodeHydraulics hyd;
  ReachValues seg;
  BoundaryValues bc;
  StructureRecords st;
  SedimentState sed;
  OutputRequests mp;
  XsMemo xs_memo;
};

}  // namespace kvl
