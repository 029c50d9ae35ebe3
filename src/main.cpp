// The program's entry point.  The desktop window is not part of this build yet,
// so the launcher says so and exits.
#include <cstdio>

int main() {
  std::printf("FenroClient %s\n", FENRO_VERSION);
  std::printf("The desktop window is not built yet; the back end and its tests are.\n");
  return 0;
}
