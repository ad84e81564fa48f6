// Link and channel builder of basinprep.
#include "basinprep/make_lk.hpp"

#include <string>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"
#include "common/error_handler.hpp"

namespace kvl::bp {

namespace {

[[noreturn]] void stop(const std::string& message) {
  set_errrtn("make_lk");
  set_errmsg(message);
  ERROR_HANDLER_F();
}

bool starts_link_and_channel(int t) { return t == 0 || t == 2; }

}  // namespace

void MAKE_LK() {
  const std::int32_t nnd = ND.NND;

  // 1. Count.
  std::int32_t nlk = 0, nch = 0;
  for (std::int32_t k = 1; k <= nnd; ++k) {
    const int t = ND.ND_TYPE[k];
    if (starts_link_and_channel(t)) {
      ++nlk;
      ++nch;
    } else if (t >= 10) {
      ++nlk;
    }
  }

  // 2. Allocate.
  ALLO_CH(nch);
  ALLO_LK(nlk);

  // 3. Fill. A source or junction that starts a link while the previous
  // link or channel is still open, or an open one at the end, means a
  // branch that reaches the outlet without an added node (two branches into
  // the outlet): korvel could not route it. A type-10 start leaves the
  // channel open by design and is not checked.
  auto unended = [](const char* what, std::int32_t id, std::int32_t first) {
    stop(std::string(what) + " " + std::to_string(id) + " from node " + std::to_string(first) +
         " has no last node (two branches reach the outlet, or a branch joins a node that is "
         "no junction)");
  };
  std::int32_t L = 0;
  CH.NCH = 0;
  for (std::int32_t k = 1; k <= nnd; ++k) {
    const int t = ND.ND_TYPE[k];
    if (starts_link_and_channel(t) || t == 10) {
      if (t != 10 && L >= 1 && LK.LK_TYPE[L] == 1 && LK.LK_NDDSID[L] == -1)
        unended("Link", L, LK.LK_NDUSID[L]);
      ++L;
      LK.LK_ID[L] = L;
      LK.LK_CMPSEQ[L] = L;
      LK.LK_NDUSID[L] = k;
      LK.LK_RCUSID[L] = ND.ND_RCIDX[k];
      LK.LK_TYPE[L] = 1;
      if (t != 10) {
        if (CH.NCH >= 1 && CH.CH_NDDSID[CH.NCH] == -1)
          unended("Channel", CH.NCH, CH.CH_NDUSID[CH.NCH]);
        const std::int32_t c = ++CH.NCH;
        CH.CH_ID[c] = c;
        CH.CH_NDUSID[c] = k;
      }
    } else if (t == 3 || t == 9) {
      if (L == 0 || CH.NCH == 0)
        stop("Node " + std::to_string(k) + " ends a link before any link starts");
      LK.LK_NDDSID[L] = k;
      LK.LK_RCDSID[L] = ND.ND_RCIDX[k - 1];
      const std::int32_t d = ND.ND_DSID[k];
      if (k == nnd || ND.ND_TYPE[d] == 2) CH.CH_NDDSID[CH.NCH] = k;
      else if (d == nnd) CH.CH_NDDSID[CH.NCH] = nnd;
    } else if (t > 10) {
      ++L;
      LK.LK_ID[L] = LK.LK_CMPSEQ[L] = L;
      LK.LK_NDUSID[L] = LK.LK_NDDSID[L] = k;
      LK.LK_RCUSID[L] = LK.LK_RCDSID[L] = ND.ND_RCIDX[k];
      LK.LK_TYPE[L] = 2;
    }
  }
  LK.NLK = L;
  if (L >= 1 && LK.LK_NDDSID[L] == -1) unended("Link", L, LK.LK_NDUSID[L]);
  if (CH.NCH >= 1 && CH.CH_NDDSID[CH.NCH] == -1)
    unended("Channel", CH.NCH, CH.CH_NDUSID[CH.NCH]);
}

}  // namespace kvl::bp
