// Entry of korvel.
#include "model/control/korvel_main.hpp"

int main(int argc, char** argv) { return kvl::korvel_main(argc, argv); }
