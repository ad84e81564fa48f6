// Output set-up: the chart data file, which kinds of output are on, and the
// result files or tables created before the first pass.
//
// The chart data file is a text file of sections, each opened by an
// identifier line (PR profiles, TS time series, CS cross sections, SZ size
// classes, SNP snapshots) followed by lines of integers; '#' starts a
// comment. See docs/results.md for its layout.
#pragma once
#include <string>

#include "model/state.hpp"

namespace kvl {

// Node counts of the last TS, CS and SZ sections read (0 where a kind has no
// section).
struct MpSectionCounts {
  int ts = 0, cs = 0, sz = 0;
};

// Output set-up, called once by the run control after the network, the
// section geometry and the link table exist and before the first pass.
//
// Clears the chart requests in `mp`, reads the chart data file named by
// run.KVL_MD_FILE_NAME (a blank name requests nothing), sets MP_ON,
// MP_CS_ON and MP_SZ_ON, computes the profile distances from
// net.RC_LENGTH, and creates the result files of run.KVL_MP_FILE_TYPE with
// the prefixes run.KVL_MP_TS_FILE_NAME (time series, profiles, snapshots),
// KVL_MP_CS_FILE_NAME and KVL_MP_SZ_FILE_NAME: 0 result tables with their
// fields and no records, 1 text files with their headers (one per requested
// node or profile chart, up to net.ND_COUNT), any other type nothing.
// Fatal faults of the chart data file end the run through err_handler; a
// result table that cannot be created or written ends it with exit status
// 1. False when a result text file could not be created or its header
// written (its warning is printed and the run goes on).
bool mp_setup(const RunSettings& run, const Network& net, OutputRequests& mp);

// Reads the chart data file `name` into the request arrays (which the caller
// has preset) and returns the section node counts. A file that does not
// exist is created empty. Faults end the run through err_handler under the
// routine name "mp_md_in". A node line naming a node above `nd_count` (the
// network's nodes) warns naming the line and is left out of its chart; a
// profile chart left without a node writes no profile.
MpSectionCounts mp_md_in(const std::string& name, OutputRequests& mp, int nd_count = IPND);

// Distance of every profile node from its chart's first node: the running
// sum of the reach lengths (RC_LENGTH, negative taken as 0) of the listed
// nodes before it, in chart order.
void mp_pr_dist(OutputRequests& mp, const NodeArray<float>& RC_LENGTH);

}  // namespace kvl
