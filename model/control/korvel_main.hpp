// Entry point of korvel: options, banner, standard-error redirection, one
// call of kvlmain, CPU-time report.
#pragma once

namespace kvl {

int korvel_main(int argc, char** argv);

// Prints the usage text on standard error and ends with exit status 0.
[[noreturn]] void korvel_usage();

}  // namespace kvl
