// Other structures: section shapes, the rating law and its inverse, the
// rows of both regimes, the outlet relation and the steady relation. U =
// S - 1 is the node above the structure, D = S + 1 the node below.
#include "model/flow/st_mf.hpp"

#include <cmath>

#include "model/flow/st_frame.hpp"

namespace kvl {

namespace {

float limit(float r, float lo, float hi) { return r < lo ? lo : (r > hi ? hi : r); }

// Segment of the law that holds depth y.
int segment(float y, const MfLaw& law) {
  for (int j = 1; j < law.nseg; ++j)
    if (y < law.A[j]) return j;
  return law.nseg;
}

// Upstream depths for the perturbed discharges through the rating (free
// flow), from the start depth y0: y(Q-) from y0, y(Q+) from y(Q-).
void rating_depths(const MfLaw& law, int shape, StQpair Q, float y0, float y[2], float A[2]) {
  float T;
  float ym = y0;
  y[0] = st_mf_depth(Q.m, ym, law, shape, T, A[0]);
  float yp = ym;
  y[1] = st_mf_depth(Q.p, yp, law, shape, T, A[1]);
}

// Rating slope of the free-flow structure k at S: the upstream depths that
// carry the energy of each rating depth of Q- and Q+.
float rating_slope(ModelState& s, int k, int S, StQpair Q, const float y[2], const float A[2],
                   bool upper_at_equal) {
  const float g = s.run.GRAV;
  const float bed_U = s.net.ND_THALWEG[S - 1];
  const float zr = s.st.MF_ZRATING[k], zi = s.st.MF_ZINLET[k];
  const float Qs[2] = {Q.m, Q.p};
  float yu[2];
  for (int i = 0; i < 2; ++i) {
    const float Et = st_vhead(Qs[i], A[i], g) + y[i] + zr - bed_U;
    const float Lt = y[i] + zi - bed_U;
    yu[i] = st_ebal_target(s.sec, s.hyd, S, Qs[i], g, bed_U, Et, Lt, upper_at_equal);
  }
  return st_secant(Q, yu[0], yu[1]);
}

}  // namespace

MfLaw st_mf_law(const StructureRecords& st, int k) {
  MfLaw law;
  law.nseg = st.MF_NSEG[k];
  for (int j = 1; j <= 4; ++j) {
    law.A[j] = st.MF_NLAW_A[k][j];
    law.B[j] = st.MF_NLAW_B[k][j];
    law.C[j] = st.MF_NLAW_C[k][j];
  }
  return law;
}

void st_mf_shape(float y, int shape, float& T, float& A) {
  switch (shape) {
    case 0:
      T = 4.0f * y;
      A = 2.0f * y * y;
      return;
    case 2:
      T = 6.0f * y;
      A = 3.0f * y * y;
      return;
    default:
      if (y <= 1.8288f) {
        T = 10.0f * y;
        A = 5.0f * y * y;
      } else {
        const float d = y - 1.8288f;
        T = 18.288f + 4.0f * d;
        A = 16.722548f + d * (T + 18.288f) / 2.0f;
      }
  }
}

float st_mf_rh(int shape, float y) {
  switch (shape) {
    case 0: return y / 2.236068f;
    case 2: return 1.5f * y / 3.1622777f;
    default:
      if (y <= 1.8288f) return 2.5f * y / 5.0990195f;
      float T, A;
      st_mf_shape(y, shape, T, A);
      return A / (2.0f * (9.325087f + 2.236068f * (y - 1.8288f)));
  }
}

float st_mf_rating(float y, const MfLaw& law) {
  if (!(y > 0.0f)) return 0.0f;
  const int j = segment(y, law);
  return law.B[j] * std::pow(y, law.C[j]);
}

float st_mf_depth(float Q, float& y_start, const MfLaw& law, int shape, float& T, float& A) {
  float y = y_start;
  float yn = y;
  for (int it = 0; it < ST_NEWTON_MAX; ++it) {
    const int j = segment(y, law);
    yn = std::pow(Q / law.B[j], 1.0f / law.C[j]);
    if (!std::isfinite(yn)) {
      yn = y;  // the last finite depth stands
      break;
    }
    // Accepted within its own segment, widened by 0.005 at both ends.
    const bool above = j == 1 || yn > law.A[j - 1] - 0.005f;
    const bool below = j == law.nseg || yn <= law.A[j] + 0.005f;
    if (above && below) break;
    y = yn;
  }
  y_start = yn;
  st_mf_shape(yn, shape, T, A);
  return yn;
}

float st_mf_qstar(const MfLaw& law, int shape, float H, float grav) {
  if (!(H > 0.0f)) return 0.0f;
  float start = 0.67f * H;
  return st_bisect(st_mf_rating(H / 2.0f, law), st_mf_rating(H, law), [&](float Q) {
    float T, A;
    const float y = st_mf_depth(Q, start, law, shape, T, A);
    return st_vhead(Q, A, grav) + y - H;
  });
}

void st_mf_eq(ModelState& s, int sweep) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const float g = s.run.GRAV;
  // The MF links of the network: the one on the last link takes part in the
  // back sweep instead (st_mf_outlet).
  st_links(s.net, LK_KIND_MF, st.MF_COUNT, [&](int k, int S) {
    const int U = S - 1, D = S + 1;
    const float QU = hyd.ND_Q_NEW[U];
    const StQpair Q = st_qpert(QU);
    const MfLaw law = st_mf_law(st, k);
    const int shape = st.MF_SHAPE[k];
    const float zr = st.MF_ZRATING[k], zi = st.MF_ZINLET[k];

    if (sweep == 1) st.MF_REGIME[k] = hyd.ND_EHEAD_NEW[U] - hyd.ND_EHEAD_NEW[D] > 0.2f ? 1 : 2;

    st_cont_row(s.seg, hyd, S);
    if (st.MF_REGIME[k] == 1) {
      float T, A0;
      st_mf_depth(QU, st.MF_DEPTH[k], law, shape, T, A0);
      float y[2], A[2];
      rating_depths(law, shape, Q, st.MF_DEPTH[k], y, A);
      const float r = limit(rating_slope(s, k, S, Q, y, A, false), 0.1f, 100.0f);
      const float Qstar = st_mf_qstar(law, shape, st_energy_above(s, U, zr), g);
      st_rating_row(s.seg, S, r, QU - Qstar);
      return;
    }

    // Drowned: the mean of the inlet and outlet depths, each at least 0.05.
    float yin = st_level_above(s.net, hyd, U, zi);
    float yout = st_level_above(s.net, hyd, D, 2.0f * zr - zi);
    if (yin < 0.05f) yin = 0.05f;
    if (yout < 0.05f) yout = 0.05f;
    const float y = (yin + yout) / 2.0f;
    st.MF_DEPTH[k] = y;
    float T, A;
    st_mf_shape(y, shape, T, A);
    const float R = st_mf_rh(shape, y);
    const float nk = hyd.ND_MANNING_MC[S] / s.run.MANNING_K;
    const float dH =
        QU * std::fabs(QU) *
        (2.0f * g * st.MF_LENGTH[k] * (nk * nk) / std::pow(R, 4.0f / 3.0f) + 0.1f + 1.0f) /
        (A * A * 2.0f * g);
    st_loss_row(s.net, s.seg, hyd, S, dH, st_loss_slope(dH, QU));
  });
}

void st_mf_outlet(ModelState& s, int S) {
  NodeHydraulics& hyd = s.hyd;
  StructureRecords& st = s.st;
  const int k = st.MF_COUNT;
  const int U = S - 1;
  const float Q = hyd.ND_Q_NEW[S];
  const StQpair Qp = st_qpert_step(Q, 0.5f);
  const MfLaw law = st_mf_law(st, k);
  const int shape = st.MF_SHAPE[k];

  float T, A0;
  st_mf_depth(Q, st.MF_DEPTH[k], law, shape, T, A0);
  float y[2], A[2];
  rating_depths(law, shape, Qp, st.MF_DEPTH[k], y, A);
  const float r = limit(rating_slope(s, k, S, Qp, y, A, true), 1.0f, 100.0f);
  const float Qstar = st_mf_qstar(law, shape, st_energy_above(s, U, st.MF_ZRATING[k]), s.run.GRAV);
  // The rating line dQ = r dh through Q* meets the forward relation of U.
  hyd.ND_DH[S] = (hyd.ND_SWPF[U] + hyd.ND_Q_NEW[S] - Qstar) / (r - hyd.ND_SWPE[U]);
}

void st_mf_steady(ModelState& s, int k, int S) {
  NodeHydraulics& hyd = s.hyd;
  const StructureRecords& st = s.st;
  const float g = s.run.GRAV;
  const int U = S - 1;
  const MfLaw law = st_mf_law(st, k);
  float start = 0.1f;
  float T, A;
  const float y = st_mf_depth(hyd.ND_Q[S], start, law, st.MF_SHAPE[k], T, A);
  hyd.ND_DEPTH[S] = y;
  const float E = st_vhead(hyd.ND_Q[S], A, g) + y + st.MF_ZRATING[k];
  hyd.ND_EHEAD[S] = E;
  hyd.ND_EHEAD[U] = E;
  const float bed_U = s.net.ND_THALWEG[U];
  hyd.ND_DEPTH[U] =
      st_ebal_target(s.sec, hyd, S, hyd.ND_Q[U], g, bed_U, E - bed_U, y + st.MF_ZINLET[k] - bed_U);
}

}  // namespace kvl
