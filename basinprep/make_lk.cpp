// Link and channel builder of basinprep.
#include "basinprep/make_lk.hpp"

#include <string>

#include "basinprep/dbase_tables.hpp"
#include "basinprep/storage.hpp"

namespace kvl::bp {

namespace {

[[noreturn]] void stop(const std::string& message) { ERROR_HANDLER_F("make_lk", message); }

bool starts_link_and_channel(int t) { return t == 0 || t == 2; }

}  // namespace

void MAKE_LK(const NodeTable& nd, ChannelTable& ch, LinkTable& lk) {
  const std::int32_t nnd = nd.NND;

  // 1. Count.
  std::int32_t nlk = 0, nch = 0;
  for (std::int32_t k = 1; k <= nnd; ++k) {
    const int t = nd.ND_TYPE[k];
    if (starts_link_and_channel(t)) {
      ++nlk;
      ++nch;
    } else if (t >= 10) {
      ++nlk;
    }
  }

  // 2. Allocate.
  ALLO_CH(ch, nch);
  ALLO_LK(lk, nlk);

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
  ch.NCH = 0;
  for (std::int32_t k = 1; k <= nnd; ++k) {
    const int t = nd.ND_TYPE[k];
    if (starts_link_and_channel(t) || t == 10) {
      if (t != 10 && L >= 1 && lk.LK_TYPE[L] == 1 && lk.LK_NDDSID[L] == -1)
        unended("Link", L, lk.LK_NDUSID[L]);
      ++L;
      lk.LK_ID[L] = L;
      lk.LK_CMPSEQ[L] = L;
      lk.LK_NDUSID[L] = k;
      lk.LK_RCUSID[L] = nd.ND_RCIDX[k];
      lk.LK_TYPE[L] = 1;
      if (t != 10) {
        if (ch.NCH >= 1 && ch.CH_NDDSID[ch.NCH] == -1)
          unended("Channel", ch.NCH, ch.CH_NDUSID[ch.NCH]);
        const std::int32_t c = ++ch.NCH;
        ch.CH_ID[c] = c;
        ch.CH_NDUSID[c] = k;
      }
    } else if (t == 3 || t == 9) {
      if (L == 0 || ch.NCH == 0)
        stop("Node " + std::to_string(k) + " ends a link before any link starts");
      lk.LK_NDDSID[L] = k;
      lk.LK_RCDSID[L] = nd.ND_RCIDX[k - 1];
      const std::int32_t d = nd.ND_DSID[k];
      if (k == nnd || nd.ND_TYPE[d] == 2) ch.CH_NDDSID[ch.NCH] = k;
      else if (d == nnd) ch.CH_NDDSID[ch.NCH] = nnd;
    } else if (t > 10) {
      ++L;
      lk.LK_ID[L] = lk.LK_CMPSEQ[L] = L;
      lk.LK_NDUSID[L] = lk.LK_NDDSID[L] = k;
      lk.LK_RCUSID[L] = lk.LK_RCDSID[L] = nd.ND_RCIDX[k];
      lk.LK_TYPE[L] = 2;
    }
  }
  lk.NLK = L;
  if (L >= 1 && lk.LK_NDDSID[L] == -1) unended("Link", L, lk.LK_NDUSID[L]);
  if (ch.NCH >= 1 && ch.CH_NDDSID[ch.NCH] == -1)
    unended("Channel", ch.NCH, ch.CH_NDUSID[ch.NCH]);
}

}  // namespace kvl::bp
