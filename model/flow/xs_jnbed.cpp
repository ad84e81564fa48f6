// Junction bed levels: the inflowing ends of a junction are lowered to the
// junction bed on their section points, with the area of the section kept.
// Neighbour-point reads at the edge of a section stay inside the section, so
// a toe range that reaches the first or last point uses that point itself.
// A junction at one point with the node after it goes down with that
// node's bed. The area a lowering takes from under a section's points is
// kept (Sections::CS_JNBED_AREA) for the sediment step, which books it as
// the bed's change and puts the material into the flow at the node.
#include "model/flow/xs_jnbed.hpp"

#include <algorithm>

#include "model/flow/xs_hydraulics.hpp"

namespace kvl {

namespace {

// Lowest point of node k's toe range: the first lowest in point order.
struct ToeBed {
  float bed;
  int entry;  // list entry of the lowest point
};

ToeBed toe_bed(const Sections& sec, int k) {
  const int o = sec.first(k) - 1;
  const int e0 = o + sec.CS_LTOE[k];
  const int e1 = o + sec.CS_RTOE[k];
  ToeBed t{sec.CP_Z[e0], e0};
  for (int e = e0 + 1; e <= e1; ++e) {
    if (sec.CP_Z[e] < t.bed) {
      t.bed = sec.CP_Z[e];
      t.entry = e;
    }
  }
  return t;
}

// Lowers inflowing end X, whose lowest toe point is entry m, by delta and
// spreads the removed area as a rise over its other toe-range points.
// Where there is nothing to spread it over (a toe range of two points, or
// one whose other points stand for 5 cm of width or less), the whole toe
// range drops by delta and the bottom keeps its shape: the lowest point
// dropped alone cut a slot that deepened with every scour of the junction
// bed, until a trickle ran through a few square centimetres of it at tens
// of metres a second.
void lower_end(Sections& sec, int X, int m, float delta) {
  const int f = sec.first(X);
  const int last = sec.CS_LASTPT[X];
  const int o = f - 1;
  const int e0 = o + sec.CS_LTOE[X];
  const int e1 = o + sec.CS_RTOE[X];
  std::vector<float>& W = sec.CP_W;
  std::vector<float>& Z = sec.CP_Z;
  const double area_before = xs_material(sec, X);

  const float removed = 0.5f * delta * (W[std::min(m + 1, last)] - W[std::max(m - 1, f)]);
  float spread = 0.0f;
  for (int e = e0; e <= e1; ++e) {
    if (e == m) continue;
    spread += 0.5f * (W[std::min(e + 1, last)] - W[std::max(e - 1, f)]);
  }
  const bool spreads = spread > 0.05f && sec.CS_RTOE[X] - sec.CS_LTOE[X] > 1;
  const float rise = spreads ? removed / spread : 0.0f;
  for (int e = e0; e <= e1; ++e) {
    if (e == m || !spreads)
      Z[e] -= delta;
    else
      Z[e] += rise;
  }

  // Bank sides: a point lower than its inner neighbour is lifted to it,
  // working outwards from each bank point.
  for (int e = o + sec.CS_LBANK[X]; e >= f; --e) Z[e] = std::max(Z[e], Z[std::min(e + 1, last)]);
  for (int e = o + sec.CS_RBANK[X]; e <= last; ++e) Z[e] = std::max(Z[e], Z[std::max(e - 1, f)]);
  sec.CS_JNBED_AREA[X] += xs_material(sec, X) - area_before;
  sec.touched(X);
}

}  // namespace

void xs_jnbed(Network& net, Sections& sec, int lk_count, const NodeArray<float>& level,
              NodeArray<float>& depth) {
  for (int L = 1; L <= lk_count; ++L) {
    if (net.ILNCHR(L, 3) != 2 || net.ILNCHR(L, 1) == 1) continue;
    const int J = net.ILNCHR(L, 5);
    const int U = net.ILNCHR(L, 4);
    const int P = J - 1;
    // The link table is built from checked node numbers; a junction without
    // a node before it or a second inflow has nothing to adjust.
    if (J < 2 || J > IPND || U < 1 || U > IPND) continue;

    ToeBed bj = toe_bed(sec, J);
    // A junction at one point with the node after it (a first reach of
    // length 0) stands for no channel: its bed goes down with that node's,
    // or it would stand as a sill across the point, held at its minimum
    // depth while the flow through the point races over it.
    if (net.RC_LENGTH[J] == 0.0f && J < IPND) {
      const float below = toe_bed(sec, J + 1).bed;
      if (bj.bed > below) {
        lower_end(sec, J, bj.entry, bj.bed - below);
        depth[J] = level[J] - below;
        bj.bed = below;
      }
    }
    const ToeBed bu = toe_bed(sec, U);
    const ToeBed bp = toe_bed(sec, P);
    net.ND_THALWEG[J] = bj.bed;
    net.ND_THALWEG[U] = bu.bed;
    net.ND_THALWEG[P] = bp.bed;

    const ToeBed ends[2] = {bu, bp};
    const int nodes[2] = {U, P};
    for (int i = 0; i < 2; ++i) {
      const int X = nodes[i];
      if (!(ends[i].bed > bj.bed)) continue;
      lower_end(sec, X, ends[i].entry, ends[i].bed - bj.bed);
      net.ND_THALWEG[X] = bj.bed;
      depth[X] = level[X] - bj.bed;
    }
  }
}

}  // namespace kvl
