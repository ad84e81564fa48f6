// Result text files: tab-separated time series, profiles, cross sections,
// size classes and snapshots, named by a prefix and a suffix:
//
//   <ts prefix>_ts-<node>.txt          one line per written step
//   <ts prefix>_prf-<first>-<last>.txt one block per written step
//   <ts prefix>_snp-s<event>-t<step>.txt  every node at one step
//   <cs prefix>_cs-<node>.txt          one block per written step
//   <sz prefix>_sz-<node>.txt          one line per size class per step
//
// The header writers create (or empty) a file and write its header once at
// set-up; the line writers only append. A time-series, profile,
// cross-section or size-class file is opened at its first line of an event
// and held open, buffered, until the event's last step closes it (see
// result_files.hpp); a snapshot is opened, written and closed in one call. Values are printed as "%#G", times and hours as "%f", counts as
// "%d". A code below 0 in a code list gives no column; a code that names no
// array for the writer (a class code in a node chart, an unassigned code)
// gives a column of 0. Failures to open or write print the writer's warning
// and the run goes on; each writer returns false after such a failure, so
// that the run can end without its success marker.
#pragma once
#include <string>

#include "model/output/mp_vars.hpp"
#include "model/state.hpp"

namespace kvl {

// The step of a result write, as the run control hands it over.
struct MpStep {
  int event = 0;         // storm event; 0 at the end of the adjustment period
  int step = 0;          // time step within the event from 1; 0 likewise
  float sim_time = 0.0f; // step x dt, s
  float acc_time = 0.0f; // time simulated in the pass so far, s
  bool last = false;     // last step of the event (and the adjustment period's write)
  int date = 0;          // yyyymmdd of the event clock; 0 in the adjustment period
  float hour = 0.0f;     // decimal hours of the event clock
};

using MpCodes = OutputRequests::CodeList;

// Header writers of set-up. The node writers create a file for every node 1
// to nd_count whose interval is positive; a file that cannot be created
// stops the creation of that kind's files. False when a file could not be
// created or its header could not be written.
bool mp_ts_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on,
               const NodeArray<int>& intv, int nd_count);
bool mp_sz_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on,
               const NodeArray<int>& intv, int nd_count);
bool mp_cs_hdr(const std::string& prefix, bool date_on, const NodeArray<int>& intv, int nd_count);
bool mp_pr_hdr(const std::string& prefix, int nvar, const MpCodes& vars, bool date_on, int first,
               int last);

// Line writers of one step. A node (or chart, or the snapshot) is written
// when its interval is positive and divides the step number, and at every
// last step. False when a file could not be opened or a line written.
bool mp_ts_txt(const std::string& prefix, const MpStep& t, bool date_on, int nvar,
               const MpCodes& vars, const NodeArray<int>& intv, int nd_count,
               const ResultArrays& r);
bool mp_snp_txt(const std::string& prefix, const MpStep& t, int nvar, const MpCodes& vars,
                int snp_intv, int nd_count, const ResultArrays& r);
// Chart `chart` of `mp`: its nodes in chart order with their distances. A
// chart whose interval is 0 or less is written at last steps only.
bool mp_pr_txt(const std::string& prefix, const MpStep& t, bool date_on, const OutputRequests& mp,
               int chart, const ResultArrays& r);
bool mp_cs_txt(const std::string& prefix, const MpStep& t, bool date_on,
               const NodeArray<int>& intv, int nd_count, const Sections& sec);
bool mp_sz_txt(const std::string& prefix, const MpStep& t, bool date_on, int nvar,
               const MpCodes& vars, const NodeArray<int>& intv, int nd_count, int nclass,
               const ResultArrays& r);

// The results of one accepted step. The run control calls it only while
// s.mp.MP_ON is set, after every accepted step of the simulation pass and
// once at the end of the adjustment period, with ND_MIXLYR_THICK already
// derived. Any output type but 1 is fatal ("Invalid type code for output
// files:"): result tables receive no records. At the event's last step
// (and at the adjustment period's write) it closes the files held through
// the event. False when some result file could not be written (each failure
// has printed its warning), also when the failure showed only at a close.
bool mp_write(const MpStep& t, const ModelState& s);

}  // namespace kvl
