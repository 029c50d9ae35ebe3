#include "src/auth/auth_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace fenro {
namespace {

// The value the build was configured with, as CMake recorded it.
std::string configured_client_id() {
  std::ifstream cache(std::string(FENRO_BINARY_DIR) + "/CMakeCache.txt");
  const std::string key = "FENRO_OAUTH_CLIENT_ID:STRING=";
  for (std::string line; std::getline(cache, line);) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "";
}

TEST(AuthSettings, ClientIdIsTheBuildSetting) {
  std::string configured = configured_client_id();
  ASSERT_FALSE(configured.empty());
  EXPECT_EQ(built_in_oauth_client_id(), configured);
  EXPECT_EQ(AuthSettings{}.oauth_client_id, configured);
}

}  // namespace
}  // namespace fenro
