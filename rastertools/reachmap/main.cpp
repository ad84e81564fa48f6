// Entry of reachmap.
#include <cstdio>

int main() {
  std::fputs("reachmap: not built yet\n", stderr);
  return 1;
}
