// Entry of gridconv.
#include <cstdio>

int main() {
  std::fputs("gridconv: not built yet\n", stderr);
  return 1;
}
