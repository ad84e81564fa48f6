// Link classification for the flow solver, and the structure tables put in
// the order in which the solver meets their structure links.
#include "model/input/kvllnk.hpp"

#include <string>

#include "model/error/err_handler.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

namespace {

constexpr const char* kRoutine = "kvllnk";

// `why` names the node and the value that leave the column without a
// value.
[[noreturn]] void logical_error(const char* element, int link, const std::string& why = "") {
  err_handler(kRoutine, std::string("Logical error. Could not assign ") + element +
                            " element of ILNCHR for link" + fmt_i(link, 5) + why);
}

// Link kind of a one-node link at a node of structure type 11..14; 0 for
// any other type.
int structure_kind(int type) {
  switch (type) {
    case 11: return 7;
    case 12: return 6;
    case 13: return 9;
    case 14: return 8;
    default: return 0;
  }
}

// The solver pairs the k-th one-node link of a structure kind with the k-th
// record of that kind's table (the steady profile counts from the other
// end), so the two must match one to one.
void check_structure_links(const Network& net, const StructureRecords& st) {
  int nbr = 0, ncl = 0, ndr = 0, nmf = 0;
  for (int i = 1; i <= net.LK_COUNT; ++i) {
    if (net.ILNCHR(i, 1) != 1) continue;
    const int kind = net.ILNCHR(i, 7);
    const int s = net.ILNCHR(i, 5);
    const int want = structure_kind(net.ND_TYPE[s]);
    if (want != 0 && kind != want && !(want == 8 && kind == 1))
      err_handler(kRoutine, "Link" + fmt_i(i, 5) + " at structure node" + fmt_i(s, 5) +
                                " is of kind" + fmt_i(kind, 2) + ", not" + fmt_i(want, 2) +
                                ": a structure may not stand right above a junction or the outlet");
    if (kind == 7) ++nbr;
    if (kind == 6) ++ncl;
    if (kind == 9) ++ndr;
    if (kind == 8 || kind == 1) ++nmf;
  }
  auto compare = [](int links, const char* what, const char* table, int records) {
    if (links != records)
      err_handler(kRoutine, std::string("One-node ") + what + " links:" + fmt_i(links, 5) +
                                ", records in the " + table + " table:" + fmt_i(records, 5));
  };
  compare(nbr, "bridge", "BR", st.BR_COUNT);
  compare(ncl, "culvert", "CL", st.CL_COUNT);
  compare(ndr, "drop", "DR", st.DR_COUNT);
  compare(nmf, "other-structure", "MF", st.MF_COUNT);
}

bool identity(const int* rec, int count) {
  for (int k = 1; k <= count; ++k)
    if (rec[k] != k) return false;
  return true;
}

}  // namespace

void kvllnk(Network& net, const StructureRecords& st) {
  const int nnode = net.ND_COUNT;
  auto valid = [nnode](int n) { return n >= 1 && n <= nnode; };
  for (int i = 1; i <= net.LK_COUNT; ++i) {
    const int f = net.LK_NDUSID[i];
    const int l = net.LK_NDDSID[i];
    // A link runs down consecutive node numbers from its first node.
    if (!valid(f) || !valid(l) || l < f) logical_error("1st", i);
    net.ILNCHR(i, 1) = l - f + 1;
    net.ILNCHR(i, 2) = f;
    net.ILNCHR(i, 5) = f;

    switch (net.ND_TYPE[f]) {
      case 0: net.ILNCHR(i, 3) = 0; break;
      case 2: net.ILNCHR(i, 3) = 2; break;
      case 10: net.ILNCHR(i, 3) = 1; break;
      default:
        if (l - f + 1 != 1)
          logical_error("3rd", i, ": its first node" + fmt_i(f, 5) + " is of type" +
                                      fmt_i(net.ND_TYPE[f], 3) + ", not 0, 2 or 10");
        net.ILNCHR(i, 3) = 1;
    }
    net.ILNCHR(i, 4) = net.ND_US2ID[f];
    const int below = net.ND_DSID[l];
    net.ILNCHR(i, 6) = below;

    if (!valid(below)) logical_error("7th", i, ": its last node" + fmt_i(l, 5) + " drains to no node");
    // The node whose type decides the link's kind, and that type.
    auto deciding = [&](int type) {
      if (net.ND_TYPE[below] == 10)
        return ": its last node" + fmt_i(l, 5) + ", above a link start, is of type" + fmt_i(type, 3);
      return ": node" + fmt_i(below, 5) + " below it is of type" + fmt_i(type, 3);
    };
    int type = net.ND_TYPE[below];
    if (type == 10) type = net.ND_TYPE[l];
    int kind = 0;
    switch (type) {
      case 2: kind = net.LK_TYPE[i] == 4 ? 4 : 3; break;
      case 3:
        if (i != net.LK_COUNT) logical_error("7th", i, deciding(type) + " (last link only)");
        kind = 2;
        break;
      case 9: kind = 2; break;
      case 11: kind = 7; break;
      case 12: kind = 6; break;
      case 13: kind = 9; break;
      case 14: kind = i == net.LK_COUNT ? 1 : 8; break;
      default: logical_error("7th", i, deciding(type));
    }
    net.ILNCHR(i, 7) = kind;
  }
  const int last = net.LK_COUNT;
  if (last > 1 && net.ILNCHR(last, 7) == 1) net.ILNCHR(last - 1, 7) = 1;

  check_structure_links(net, st);
}

void db_perm_rows(std::array<std::array<float, MF_MAXSEG + 1>, MAX_MF + 1>& law,
                  const std::array<int, MAX_MF + 1>& rec, const std::array<int, MAX_MF + 1>& nseg,
                  int count) {
  const auto old = law;
  for (int k = 1; k <= count; ++k) {
    const auto r = static_cast<std::size_t>(rec[static_cast<std::size_t>(k)]);
    for (int j = 1; j <= nseg[r] && j <= MF_MAXSEG; ++j)
      law[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = old[r][static_cast<std::size_t>(j)];
  }
}

void db_st_order(StructureRecords& st) {
  if (!identity(st.BR_RECNO.data(), st.BR_COUNT)) {
    for (auto* a : {&st.BR_ELEV, &st.BR_LOSSC, &st.BR_KPIER, &st.BR_SSLOPE, &st.BR_WIDTH,
                    &st.BR_WPIER})
      db_perm_real(*a, st.BR_RECNO, st.BR_COUNT);
  }
  if (!identity(st.CL_RECNO.data(), st.CL_COUNT)) {
    for (auto* a : {&st.CL_TYPE, &st.CL_INLET, &st.CL_NBARREL})
      db_perm_int(*a, st.CL_RECNO, st.CL_COUNT);
    for (auto* a : {&st.CL_KE, &st.CL_MANN, &st.CL_LENGTH, &st.CL_RISE, &st.CL_SPAN,
                    &st.CL_ZOUTLET, &st.CL_ZINLET, &st.CL_EXTRA1, &st.CL_EXTRA2})
      db_perm_real(*a, st.CL_RECNO, st.CL_COUNT);
  }
  if (!identity(st.DR_RECNO.data(), st.DR_COUNT)) {
    for (auto* a : {&st.DR_BWIDTH, &st.DR_LOSSC, &st.DR_LENGTH, &st.DR_SSLOPE, &st.DR_ELEV})
      db_perm_real(*a, st.DR_RECNO, st.DR_COUNT);
  }
  if (!identity(st.MF_RECNO.data(), st.MF_COUNT)) {
    // The law rows take their segment counts from before MF_NSEG moves.
    for (auto* a : {&st.MF_NLAW_A, &st.MF_NLAW_B, &st.MF_NLAW_C})
      db_perm_rows(*a, st.MF_RECNO, st.MF_NSEG, st.MF_COUNT);
    for (auto* a : {&st.MF_SHAPE, &st.MF_NSEG}) db_perm_int(*a, st.MF_RECNO, st.MF_COUNT);
    for (auto* a : {&st.MF_MANN, &st.MF_LENGTH, &st.MF_ZINLET, &st.MF_ZRATING, &st.MF_ZOUTLET,
                    &st.MF_EXTRA1, &st.MF_EXTRA2})
      db_perm_real(*a, st.MF_RECNO, st.MF_COUNT);
  }
}

}  // namespace kvl
