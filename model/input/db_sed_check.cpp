// Checks of the sediment tables (SD size classes, SG gradations, SB bed
// and SK bank material) before the assembly copies them into the sediment
// state. Each of the faults refused here would otherwise run to a normal
// end: a NaN spreads through every sediment result from the first step, a
// missing or partial gradation moves a bed that holds less (or more) than
// all of its material, and a diameter of 0 has no logarithm for D50.
#include "model/input/db_sed_check.hpp"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "model/error/err_handler.hpp"
#include "support/fortran_format.hpp"
#include "support/table_layouts.hpp"

namespace kvl {

namespace {

// Fractions of a gradation are taken as summing to 1 within this.
constexpr double kSumTolerance = 1.0e-3;

[[noreturn]] void refuse(const std::string& message) { err_handler("db_w_kvl_in", message); }

std::string I6(long long v) { return fmt_i(v, 6); }

// "<table> record     k: <field> <value>" as the refusals begin.
std::string field_value(const char* table, int k, TableCode code, int pos, double v) {
  return std::string(table) + " record" + I6(k) + ": " + table_layout(code).fields[static_cast<std::size_t>(pos)].name + " " + fmt_g(v);
}

void require_finite(const char* table, int k, TableCode code, int pos, float v) {
  if (!std::isfinite(v)) refuse(field_value(table, k, code, pos, v) + " is not a finite number");
}

void require_positive(const char* table, int k, TableCode code, int pos, float v) {
  if (!(v > 0.0f) || std::isinf(v)) refuse(field_value(table, k, code, pos, v) + " is not above 0");
}

// What the SG table holds under one gradation identifier.
struct Gradation {
  int first = 0;                                // its first record
  double sum = 0.0;                             // of its fractions
  std::array<int, NSIZE_MAX + 1> record_of{};   // record giving each class, 0 none
};

void check_sizes(const SdTable& sd, const SedimentState& sed) {
  if (sd.count < 1) refuse("Table SD holds no records while sediment transport is on");
  for (int k = 1; k <= sd.count; ++k) {
    require_positive("SD", k, TableCode::SD, sd::DIAM, sd.diam[k]);
    // The lower limit counts in the first record only: that of class 1.
    if (k == 1) require_positive("SD", k, TableCode::SD, sd::DLOW, sd.dlow[k]);
    require_positive("SD", k, TableCode::SD, sd::DUPP, sd.dupp[k]);
    require_finite("SD", k, TableCode::SD, sd::SPGR, sed.SD_SPGR[static_cast<std::size_t>(k)]);
  }
}

std::map<int, Gradation> check_gradations(const SgTable& sg, int nclass) {
  if (sg.count < 1) refuse("Table SG holds no records while sediment transport is on");
  std::map<int, Gradation> grads;
  for (int m = 1; m <= sg.count; ++m) {
    const int c = sg.cls[m];
    if (c > nclass)
      refuse("SG record" + I6(m) + ": class" + I6(c) + " beyond the" + I6(nclass) +
             " classes of the SD table");
    const float f = sg.frct[m];
    require_finite("SG", m, TableCode::SG, sg::FRCT, f);
    if (f < 0.0f) refuse(field_value("SG", m, TableCode::SG, sg::FRCT, f) + " is negative");
    Gradation& g = grads[sg.grid[m]];
    if (g.first == 0) g.first = m;
    int& given = g.record_of[static_cast<std::size_t>(c)];
    if (given != 0)
      refuse("SG record" + I6(m) + ": class" + I6(c) + " of gradation" + I6(sg.grid[m]) +
             " already given by record" + I6(given));
    given = m;
    g.sum += static_cast<double>(f);
  }
  for (const auto& [id, g] : grads)
    if (std::fabs(g.sum - 1.0) > kSumTolerance)
      refuse("SG record" + I6(g.first) + ": fractions of gradation" + I6(id) + " sum to " +
             fmt_g(g.sum) + ", not 1");
  return grads;
}

// A gradation identifier of record k of a material table must name a
// gradation of the SG table; where `none_allowed`, -1 names none.
void require_gradation(const std::map<int, Gradation>& grads, const char* table, int k,
                       TableCode code, int pos, int id, bool none_allowed) {
  if (grads.count(id) != 0 || (none_allowed && id == -1)) return;
  refuse(std::string(table) + " record" + I6(k) + ": " +
         table_layout(code).fields[static_cast<std::size_t>(pos)].name + I6(id) + " names no gradation of the SG table");
}

// The properties of one bank (`shift` 0 the left bank, 6 the right) in
// the ranges the erosion and failure formulas have a meaning in: the
// density and critical shear divide the erodibility and the factor of
// safety, the solid share 1 - porosity must be a share, and a friction
// angle of 90 degrees or more has no failure plane.
void check_bank_side(int k, const std::array<float, 12>& bank, int shift) {
  auto at = [&](int left_pos) {
    const int pos = left_pos + shift;
    return std::pair<int, float>(pos, bank[static_cast<std::size_t>(pos - sk::LDENS)]);
  };
  auto refuse_if = [&](std::pair<int, float> pv, bool bad, const char* what) {
    if (bad) refuse(field_value("SK", k, TableCode::SK, pv.first, pv.second) + " " + what);
  };
  const auto dens = at(sk::LDENS), tauc = at(sk::LTAUC), poros = at(sk::LPOROS),
             ratio = at(sk::LTAUR), cohes = at(sk::LCOHES), frict = at(sk::LFRICT);
  refuse_if(dens, !(dens.second > 0.0f), "is not above 0");
  refuse_if(tauc, !(tauc.second > 0.0f), "is not above 0");
  refuse_if(poros, !(poros.second >= 0.0f && poros.second < 1.0f), "is outside 0 to below 1");
  refuse_if(ratio, ratio.second < 0.0f, "is negative");
  refuse_if(cohes, cohes.second < 0.0f, "is negative");
  refuse_if(frict, !(frict.second >= 0.0f && frict.second < 90.0f),
            "is outside 0 to below 90 degrees");
}

}  // namespace

void db_sed_check(const NetworkTables& t, const SedimentState& sed, bool bank_on) {
  check_sizes(t.sd, sed);
  const std::map<int, Gradation> grads = check_gradations(t.sg, t.sd.count);

  const SbTable& sb = t.sb;
  for (int k = 1; k <= sb.count; ++k) {
    const std::pair<int, float> reals[] = {{sb::POROS, sb.porosity[k]}, {sb::X2, sb.r2[k]},
                                           {sb::X3, sb.r3[k]},          {sb::X7, sb.r7[k]},
                                           {sb::X8, sb.r8[k]},          {sb::X9, sb.r9[k]}};
    for (const auto& [pos, v] : reals) require_finite("SB", k, TableCode::SB, pos, v);
    require_gradation(grads, "SB", k, TableCode::SB, sb::SGMC, sb.sg_mc[k], false);
    require_gradation(grads, "SB", k, TableCode::SB, sb::SGLOB, sb.sg_lob[k], true);
    require_gradation(grads, "SB", k, TableCode::SB, sb::SGROB, sb.sg_rob[k], true);
  }

  // The bank material takes part only with banks on.
  if (!bank_on) return;
  const SkTable& sk = t.sk;
  for (int k = 1; k <= sk.count; ++k) {
    const auto& bank = sk.bank[static_cast<std::size_t>(k)];
    for (int pos = sk::LDENS; pos <= sk::RFRICT; ++pos)
      require_finite("SK", k, TableCode::SK, pos, bank[static_cast<std::size_t>(pos - sk::LDENS)]);
    for (int side = 0; side < 2; ++side)
      check_bank_side(k, bank, side * (sk::RDENS - sk::LDENS));
    require_gradation(grads, "SK", k, TableCode::SK, sk::SGID, sk.sgid[k], false);
  }
}

}  // namespace kvl
