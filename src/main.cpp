// The program's entry point.  The desktop window is not part of this build
// yet: the launcher starts its back end (data folder, accounts, profiles,
// settings, every command), says what it loaded, and exits.
#include <cstdio>
#include <string>

#include "src/app/application.h"

int main() {
  using namespace fenro;
  std::printf("FenroClient %s\n", FENRO_VERSION);

  Backend backend(application_options(nullptr));
  AppState& state = backend.state();
  std::size_t profiles = state.profiles.with([](auto& list) { return list.size(); });
  std::size_t accounts = state.accounts.with([](auto& list) { return list.size(); });

  std::printf("Data folder: %s\n", state.data_dir.string().c_str());
  std::printf("Loaded %zu profile(s) and %zu account(s).\n", profiles, accounts);
  std::printf("The desktop window is not built yet; the back end and its tests are.\n");
  return 0;
}
