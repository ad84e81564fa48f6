// korvel's process frame. Console text goes to standard output, except the
// usage text, which goes to standard error before that is redirected.
#include "model/control/korvel_main.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "model/control/kvlmain.hpp"
#include "model/control/status.hpp"
#include "model/input/db_pmt_in.hpp"
#include "model/input/db_tables.hpp"
#include "support/dbase.hpp"
#include "support/fatal_exit.hpp"
#include "support/fixed_text.hpp"
#include "support/free_format.hpp"
#include "support/output_guard.hpp"

namespace kvl {

namespace {

constexpr const char* kVersion = "3.0.3.11";
constexpr std::size_t kMaxStderrName = 255;
constexpr const char* kLockFile = "kvl_run.lock";
constexpr const char* kOkMarker = "kvl_ok.txt";

void rule_line() { std::printf("%s\n", std::string(78, '=').c_str()); }

void version_lines() {
  std::printf("This is KORVEL, version %s\n", kVersion);
  std::printf("Tavrolab - TAVRO\n");
}

void credits() {
  std::printf(
      "KORVEL routes storm flow and sediment through the channel network of a\n"
      "watershed. Written and maintained by Tavrolab - TAVRO.\n"
      "Questions and reports: see the documentation that comes with the program.\n");
}

// Sends standard error to `name`. The file is opened first and only then put
// on descriptor 2, so standard error stays usable when the open fails.
bool redirect_stderr(const std::string& name) {
  std::fflush(stderr);
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  if (dup2(fd, STDERR_FILENO) < 0) {
    close(fd);
    return false;
  }
  close(fd);
  return true;
}

// Holds the current folder for this run: a second korvel started in it
// while this one runs would write the same kvl_ files and result files,
// its lines interleaved with this run's, and both would end with a success
// marker. The lock is an flock on kvl_run.lock, released by the system when
// the process ends in any way, so that a run that was killed blocks no
// later one. False when another run holds the folder; a folder where the
// lock file cannot be made runs without it.
bool hold_folder() {
  const int fd = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;  // held until the process ends
  const bool busy = errno == EWOULDBLOCK;
  close(fd);
  return !busy;
}

// A file name of the project file as the run opens it: the value less its
// trailing blanks; empty for a name left at its default (a blank).
std::string named(const std::string& value) {
  return std::string(trim_trailing(value.substr(0, value.find('\0'))));
}

// The files a run reads and the files it writes, from the names of the
// project file (read without a message: the run's own reading reports its
// faults) and the standard-error file.
void run_files(const std::string& project, const std::string& stderr_name,
               std::vector<RunFile>& inputs, std::vector<RunFile>& outputs) {
  inputs = {{"project file", project}};
  outputs = {{"standard-error file", stderr_name},
             {"success marker", kOkMarker},
             {"CPU-time file", "kvl_cpu.txt"},
             {"error file", "kvl_err.txt"}};
  RunSettings run;
  if (!db_pmt_files(project, run)) return;
  // The baseflow report is written with the initial state of a run of type
  // 0 or 1.
  if (run.KVL_RUN_TYPE != 2) outputs.push_back({"baseflow report", "BASEFLOW.TXT"});
  using R = RunSettings;
  struct Key {
    const char* key;
    std::string R::*name;
  };
  // dBASE tables are opened by their name less its extension, then .dbf.
  static const Key kTables[] = {
      {"KVL_ND_FILE_NAME", &R::KVL_ND_FILE_NAME}, {"KVL_RC_FILE_NAME", &R::KVL_RC_FILE_NAME},
      {"KVL_LK_FILE_NAME", &R::KVL_LK_FILE_NAME}, {"KVL_CH_FILE_NAME", &R::KVL_CH_FILE_NAME},
      {"KVL_CS_FILE_NAME", &R::KVL_CS_FILE_NAME}, {"KVL_CP_FILE_NAME", &R::KVL_CP_FILE_NAME},
      {"KVL_SW_FILE_NAME", &R::KVL_SW_FILE_NAME}, {"KVL_IA_FILE_NAME", &R::KVL_IA_FILE_NAME},
      {"KVL_TW_FILE_NAME", &R::KVL_TW_FILE_NAME}, {"KVL_ST_FILE_NAME", &R::KVL_ST_FILE_NAME},
      {"KVL_BR_FILE_NAME", &R::KVL_BR_FILE_NAME}, {"KVL_CL_FILE_NAME", &R::KVL_CL_FILE_NAME},
      {"KVL_DR_FILE_NAME", &R::KVL_DR_FILE_NAME}, {"KVL_MF_FILE_NAME", &R::KVL_MF_FILE_NAME},
      {"KVL_SB_FILE_NAME", &R::KVL_SB_FILE_NAME}, {"KVL_SK_FILE_NAME", &R::KVL_SK_FILE_NAME},
      {"KVL_SD_FILE_NAME", &R::KVL_SD_FILE_NAME}, {"KVL_SG_FILE_NAME", &R::KVL_SG_FILE_NAME}};
  static const Key kFiles[] = {{"KVL_BC_FILE_NAME", &R::KVL_BC_FILE_NAME},
                               {"KVL_BSF_FILE_NAME", &R::KVL_BSF_FILE_NAME},
                               {"KVL_BCY_FILE_NAME", &R::KVL_BCY_FILE_NAME},
                               {"KVL_MD_FILE_NAME", &R::KVL_MD_FILE_NAME},
                               {"KVL_DG_FILE_NAME", &R::KVL_DG_FILE_NAME}};
  for (const Key& k : kTables)
    if (db_table_named(run.*k.name))
      inputs.push_back({std::string("table of ") + k.key, dbf_base_name(named(run.*k.name)) + ".dbf"});
  for (const Key& k : kFiles)
    if (!named(run.*k.name).empty())
      inputs.push_back({std::string("file of ") + k.key, named(run.*k.name)});

  // The initial-conditions file is read by a simulation-only run and
  // written by the others (a table as its name less extension, .dbf).
  const std::string ic = named(run.KVL_IC_FILE_NAME);
  if (!ic.empty()) {
    if (run.KVL_RUN_TYPE == 2)
      inputs.push_back({"file of KVL_IC_FILE_NAME", ic});
    else
      outputs.push_back({"initial-conditions file of KVL_IC_FILE_NAME",
                         run.KVL_IC_FILE_TYPE == 0 ? dbf_base_name(ic) + ".dbf" : ic});
  }
  if (!run.PROJECT_BASENAME.empty())
    outputs.push_back({"status file", status_file_name(run.PROJECT_BASENAME)});
  // The result files of each name prefix: text files named after it and
  // the node, chart or step, or result tables named after it.
  struct Prefix {
    const char* key;
    const std::string& prefix;
    std::vector<const char*> kinds;
  };
  const Prefix prefixes[] = {
      {"KVL_MP_TS_FILE_NAME", run.KVL_MP_TS_FILE_NAME, {"_ts-", "_prf-", "_snp-"}},
      {"KVL_MP_CS_FILE_NAME", run.KVL_MP_CS_FILE_NAME, {"_cs-"}},
      {"KVL_MP_SZ_FILE_NAME", run.KVL_MP_SZ_FILE_NAME, {"_sz-"}}};
  for (const Prefix& p : prefixes) {
    for (const char* kind : p.kinds)
      outputs.push_back({std::string("result file of ") + p.key, p.prefix + kind, true});
    if (run.KVL_MP_FILE_TYPE == 0)
      outputs.push_back({std::string("result table of ") + p.key, dbf_base_name(p.prefix) + ".dbf"});
  }
}

}  // namespace

void korvel_usage(int status) {
  fatal_exit(stderr,
             "usage: korvel [options] input_file\n"
             "       where [options] are:\n"
             "        -h\t\tshows available options\n"
             "        -v\t\tshows program version\n"
             "        -c\t\tshows credits and contact information\n"
             "        -se <file>\tsends the run's error messages to <file> (default kvl_err2.txt)\n",
             status);
}

int korvel_main(int argc, char** argv) {
  // Usage asked for (-h) ends the run as a success; a command line that
  // names no project file, or an option without its value, as a failure,
  // so that a script can tell them apart.
  if (argc < 2) korvel_usage(1);

  std::string stderr_name = "kvl_err2.txt";
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0) {
      korvel_usage(0);
    } else if (std::strcmp(a, "-v") == 0) {
      version_lines();
      std::exit(0);
    } else if (std::strcmp(a, "-c") == 0) {
      version_lines();
      std::printf("\n");
      credits();
      std::exit(0);
    } else if (std::strcmp(a, "-se") == 0) {
      if (i + 1 >= argc) korvel_usage(1);
      stderr_name = argv[i + 1];
      if (stderr_name.size() > kMaxStderrName) korvel_usage(1);
      i += 2;
    } else if (std::strcmp(a, "-numberofsomething") == 0) {
      if (i + 1 >= argc) korvel_usage(1);
      int unused = 0;
      ff_parse_int(argv[i + 1], unused);  // accepted and not used
      i += 2;
    } else {
      ++i;  // unknown options are ignored
    }
  }
  if (i >= argc) korvel_usage(1);
  std::string project = argv[i];

  rule_line();
  std::printf(" KORVEL  -  version %s\n\n", kVersion);
  std::fflush(stdout);

  if (!hold_folder())
    fatal_exitf(stderr, 1,
                "korvel: Error: Another korvel run holds this folder (%s): a second run would mix "
                "its files with that run's. Run it when the first has ended, or in another "
                "folder.\n",
                kLockFile);
  // Before anything is written: no file the run writes may be one it reads.
  std::vector<RunFile> inputs, outputs;
  run_files(project, stderr_name, inputs, outputs);
  const std::string clash = output_over_input(outputs, inputs);
  if (!clash.empty()) {
    // An earlier run's marker must not stand beside a run that stopped,
    // unless the marker is itself one of the inputs.
    bool marker_read = false;
    for (const RunFile& in : inputs) marker_read = marker_read || same_file(in.path, kOkMarker);
    if (!marker_read) std::remove(kOkMarker);
    fatal_exitf(stderr, 1, "korvel: Error: %s\n", clash.c_str());
  }

  std::clock_t start = std::clock();

  // Before any file is written: a run that stops or is killed must not
  // leave an earlier run's marker beside its own cut-short results.
  remove_ok_marker();
  if (!redirect_stderr(stderr_name)) std::printf("WARNING: Error redirecting stderr.\n");

  const int status = kvlmain(project);

  double cpu = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  std::printf("Approximate CPU time: %g seconds\n", cpu);
  errno = 0;
  bool cpu_written = false;
  if (std::FILE* f = std::fopen("kvl_cpu.txt", "w")) {
    cpu_written = std::fprintf(f, "Approximate CPU time: %g seconds\n", cpu) > 0;
    cpu_written = std::fclose(f) == 0 && cpu_written;
  }
  if (!cpu_written)
    std::printf("WARNING: Cannot write kvl_cpu.txt: %s\n", std::strerror(errno != 0 ? errno : EIO));
  std::printf("\nEND OF SIMULATION\n");
  rule_line();
  std::fflush(stdout);
  // Incomplete results, or results that do not hold together, end the run
  // as a failure, after everything else has been written.
  return status;
}

}  // namespace kvl
