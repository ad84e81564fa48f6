// The run-status file, the console lines of events and steps, and the
// success marker.
#include "model/control/status.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "model/error/err_handler.hpp"
#include "support/fortran_format.hpp"

namespace kvl {

std::string status_file_name(const std::string& basename) {
  return basename.substr(0, basename.find(' ')) + ".sta";
}

void status_write(const std::string& basename, int percent, const std::string& text) {
  // Another program may poll this file: the two lines go to a file of their
  // own beside it, which then takes its place in one rename, so that a
  // reader finds the old lines or the new ones, never an empty file.
  const std::string name = status_file_name(basename);
  const std::string temp = name + ".tmp";
  errno = 0;
  bool ok = false;
  if (std::FILE* f = std::fopen(temp.c_str(), "w")) {
    ok = std::fprintf(f, "%s\n%s\n", fmt_i(percent, 3).c_str(), text.c_str()) > 0;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), name.c_str()) == 0;
    if (!ok) {
      const int err = errno;
      std::remove(temp.c_str());
      errno = err;
    }
  }
  // The run goes on without it; the console tells once, not at every
  // update (a full disk would repeat it at every one).
  static bool told = false;
  if (!ok && !told) {
    told = true;
    std::printf("WARNING: Cannot write the status file %s: %s\n", name.c_str(),
                std::strerror(errno != 0 ? errno : EIO));
    std::fflush(stdout);
  }
}

bool status_due(StatusPace& pace, double now, bool always) {
  if (!always && pace.written && now - pace.last < StatusPace::kInterval) return false;
  pace.written = true;
  pace.last = now;
  return true;
}

double status_clock() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void status_update(StatusPace& pace, const std::string& basename, int percent,
                   const std::string& text, bool always) {
  if (status_due(pace, status_clock(), always)) status_write(basename, percent, text);
}

int status_percent(int event, int nevent, int step, int nstep) {
  if (nevent >= 2) return 100 * event / nevent;
  return nstep > 0 ? 100 * step / nstep : 100;
}

std::string status_step_text(int event, int nevent, int step, int nstep) {
  return "Storm:" + fmt_i(event, 8) + " of" + fmt_i(nevent, 8) + "; Time step" + fmt_i(step, 8) +
         " of" + fmt_i(nstep, 8);
}

std::string month_text(int month) {
  static const char* const kMonths[13] = {"000", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  return month >= 0 && month <= 12 ? kMonths[month] : "???";
}

std::string event_line(int event, int nevent, int day, int month, int year, float duration) {
  char hours[64];
  std::snprintf(hours, sizeof hours, "%.2f", static_cast<double>(duration / 3600.0f));
  // The day in two digits with a leading zero (asterisks when it has more).
  std::string dd = day >= 0 && day <= 99 ? std::string(1, char('0' + day / 10)) + char('0' + day % 10)
                                         : std::string("**");
  std::string line = " Storm Event " + std::to_string(event) + " of" + " " + std::to_string(nevent) +
                     ",  [" + dd + "/" + month_text(month) + "/" + fmt_i(year, 4) + "]    " +
                     "Storm Duration:" + " " + hours + " hours;";
  line.resize(80, ' ');
  return line.substr(0, 79);
}

std::string progress_line(int step, int nstep, const std::string& time_text) {
  std::string s = std::to_string(step) + ";";
  if (s.size() < 8) s.resize(8, ' ');
  const int percent = static_cast<int>(static_cast<float>(step) / static_cast<float>(nstep) * 100.0f);
  return "  Time step = " + s + "Simulation Time = " + time_text + "  (" + fmt_i(percent, 3) + "%)";
}

std::string storm_step_warning(int event, float duration, float dt, bool rounded_up) {
  if (!(rounded_up ? duration <= dt : duration < dt)) return std::string();
  return "WARNING: The time step of " + fmt_g(dt) + " s is longer than the storm of event " +
         std::to_string(event) + (rounded_up ? "" : " (" + fmt_g(duration) + " s)") +
         ": its hydrographs pass in one step.";
}

void print_heading(const char* text) { std::printf("%s\n\n", text); }

void write_ok_marker() {
  if (std::FILE* f = std::fopen("kvl_ok.txt", "w")) {
    std::fprintf(f, "%s%s%s\n", "The presence of this file indicates that the ",
                 "computation that finished at the same time this ",
                 "file was created had a normal termination");
    std::fclose(f);
  }
}

void remove_ok_marker() {
  if (std::remove("kvl_ok.txt") == 0) return;
  const int err = errno;
  if (err != ENOENT)
    err_handler("korvel_main",
                std::string("Cannot remove kvl_ok.txt of an earlier run: ") + std::strerror(err));
}

}  // namespace kvl
