// Entry point of korvel: options, banner, standard-error redirection, one
// call of kvlmain, CPU-time report.
#pragma once

namespace kvl {

// The exit status: 0 after a normal end, 1 when a result file could not be
// written (the run still goes to its end); fatal stops end the process.
int korvel_main(int argc, char** argv);

// Prints the usage text on standard error and ends with exit status 0.
[[noreturn]] void korvel_usage();

}  // namespace kvl
