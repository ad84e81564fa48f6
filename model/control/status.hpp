// What a run tells the user and other programs about where it stands: the
// run-status file (<base name>.sta, two lines replaced whole at every
// update, at most once a second),
// the event line printed at the start of every storm event, the progress
// line printed every 20 steps, the pass headings and the success marker
// kvl_ok.txt written by a normal end only (and removed as a run starts).
#pragma once

#include <string>

namespace kvl {

// "<PROJECT_BASENAME up to its first blank>.sta".
std::string status_file_name(const std::string& basename);

// Replaces the status file with the percentage (I3) and the text: they are
// written to "<status file>.tmp", which is then renamed over the status
// file, so that a program polling it never finds it empty or half written.
// A file that cannot be written is told on the console once in a run.
void status_write(const std::string& basename, int percent, const std::string& text);

// How often the status file is replaced. It is there for a person or a
// program to look at, and each replacement costs a file's creation: an
// update is written when a second has passed since the last one written,
// and always where `always` says so (set-up, the last step of every event,
// the run's end).
struct StatusPace {
  static constexpr double kInterval = 1.0;  // s of wall time
  bool written = false;                     // an update has been written
  double last = 0.0;                        // when, on status_clock
};

// True when an update at time `now` (s, on a monotonic clock) is to be
// written: `always`, the first one, or kInterval or more after the last
// one written. A true answer counts as that update's writing.
bool status_due(StatusPace& pace, double now, bool always);

// Seconds on the monotonic clock status_due is given (never set back).
double status_clock();

// status_write when status_due(pace, status_clock(), always) says so.
void status_update(StatusPace& pace, const std::string& basename, int percent,
                   const std::string& text, bool always);

// Status of step `step` of `nstep` in event `event` of `nevent`: the
// percentage (by events when there are two or more, by steps in a single
// event; integer arithmetic) and the text
// "Storm:" I8 " of" I8 "; Time step" I8 " of" I8.
int status_percent(int event, int nevent, int step, int nstep);
std::string status_step_text(int event, int nevent, int step, int nstep);

// Three-letter month text: "000" for 0, JAN..DEC, "???" for anything else.
std::string month_text(int month);

// The event line: " Storm Event e of n,  [dd/MON/yyyy]    Storm Duration: h.hh hours;"
// built in 80 columns and returned as its first 79.
std::string event_line(int event, int nevent, int day, int month, int year, float duration);

// "  Time step = " step";" (left-justified in 8) "Simulation Time = " time
// text "  (" percentage (I3) "%)"; the percentage is INT(step / nstep x 100).
std::string progress_line(int step, int nstep, const std::string& time_text);

// The console warning of a storm event shorter than one time step (its
// hydrographs then pass in a single step), or an empty text. `duration`
// is the storm's length in seconds; for triangular hydrographs, whose
// base times are taken up to the next whole step beyond them, a storm
// of one step (`rounded_up`) is one whose base times all fall short of
// the step.
std::string storm_step_warning(int event, float duration, float dt, bool rounded_up);

// Prints a heading line followed by an empty line.
void print_heading(const char* text);

// Writes kvl_ok.txt in the current directory.
void write_ok_marker();

// Removes the kvl_ok.txt of an earlier run from the current directory, so
// that the marker only ever tells of the run that wrote it. A marker that
// is there and cannot be removed stops the run through err_handler.
void remove_ok_marker();

}  // namespace kvl
