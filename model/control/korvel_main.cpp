// korvel's process frame. Console text goes to standard output, except the
// usage text, which goes to standard error before that is redirected.
#include "model/control/korvel_main.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "model/control/kvlmain.hpp"
#include "model/control/status.hpp"
#include "support/free_format.hpp"

namespace kvl {

namespace {

constexpr const char* kVersion = "3.0.3.11";
constexpr std::size_t kMaxStderrName = 255;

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

}  // namespace

void korvel_usage() {
  std::fputs("usage: korvel [options] input_file\n", stderr);
  std::fputs("       where [options] are:\n", stderr);
  std::fputs("        -h\t\tshows available options\n", stderr);
  std::fputs("        -v\t\tshows program version\n", stderr);
  std::fputs("        -c\t\tshows credits and contact information\n", stderr);
  std::fflush(stderr);
  std::exit(0);
}

int korvel_main(int argc, char** argv) {
  if (argc < 2) korvel_usage();

  std::string stderr_name = "kvl_err2.txt";
  int i = 1;
  while (i < argc && argv[i][0] == '-') {
    const char* a = argv[i];
    if (std::strcmp(a, "-h") == 0) {
      korvel_usage();
    } else if (std::strcmp(a, "-v") == 0) {
      version_lines();
      std::exit(0);
    } else if (std::strcmp(a, "-c") == 0) {
      version_lines();
      std::printf("\n");
      credits();
      std::exit(0);
    } else if (std::strcmp(a, "-se") == 0) {
      if (i + 1 >= argc) korvel_usage();
      stderr_name = argv[i + 1];
      if (stderr_name.size() > kMaxStderrName) korvel_usage();
      i += 2;
    } else if (std::strcmp(a, "-numberofsomething") == 0) {
      if (i + 1 >= argc) korvel_usage();
      int unused = 0;
      ff_parse_int(argv[i + 1], unused);  // accepted and not used
      i += 2;
    } else {
      ++i;  // unknown options are ignored
    }
  }
  if (i >= argc) korvel_usage();
  std::string project = argv[i];

  rule_line();
  std::printf(" KORVEL  -  version %s\n\n", kVersion);
  std::fflush(stdout);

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
