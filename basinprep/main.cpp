// Entry of basinprep.
#include <cstdio>

int main() {
  std::fputs("basinprep: not built yet\n", stderr);
  return 1;
}
