// Entry point of korvel: options, banner, standard-error redirection, one
// call of kvlmain, CPU-time report.
#pragma once

namespace kvl {

// The exit status: 0 after a normal end, 1 when a result file could not be
// written (the run still goes to its end); fatal stops end the process.
int korvel_main(int argc, char** argv);

// Prints the usage text on standard error and ends with `status`: 0 when
// the usage was asked for (-h), 1 for a command line that cannot run.
[[noreturn]] void korvel_usage(int status);

}  // namespace kvl
