#pragma once
// The game's outside services in one fake: the version manifest, version
// documents, the client, library and natives jars, an asset index with its
// objects, and the Fabric meta service with its Maven repository.  Every
// document is generated at start-up with the fake's own address written into
// it and with the real SHA-1 of every file it names, so a client that checks
// digests sees a consistent world.  Faults can be put on any path.
//
// The world it serves (paths under base_url()):
//   /mc/game/version_manifest_v2.json            manifest: "24w14a" (snapshot), "1.21.4" (release),
//                                                "1.8.9" (release of the older form), and with
//                                                install_bench "bench-1.0" (release)
//   /v1/packages/<sha1>/<version>.json           version documents
//   /v1/objects/<sha1>/client.jar                client jars
//   /v1/packages/<sha1>/<index>.json             asset index "19" (both versions)
//   /assets/<xx>/<hash>                          asset objects
//   /libraries/<maven path>                      library jars (also Fabric libraries without a repository)
//   /maven/<maven path>                          the Fabric loader's repository
//   /v2/versions/loader/<game version>           Fabric loader list (["0.16.10" unstable, "0.16.9", "0.16.8"]
//                                                for 1.21.4, [] for 24w14a and 1.8.9)
//   /v2/versions/loader/<game>/<loader>/profile/json   Fabric launch profiles for those loaders
//   POST /__fault?path=<path>&kind=<kind>        puts a fault on a path (kind as fault_from_text,
//                                                or "clear"); send an empty body, not none
//
// Libraries of both versions, in document order (see the .cpp for the rules):
//   com.example:core:1.0             no rules
//   com.example:windows-only:1.0     allowed on windows only
//   com.example:not-on-osx:2.0       allowed, then disallowed on osx
//   com.example:nowhere:1.0          an empty rule list: never applies
//   org.lwjgl:lwjgl:3.3.3            no rules
//   org.lwjgl:lwjgl:3.3.3:natives-<os> for linux, windows, osx: the modern natives jars, each
//                                    allowed on its own system only
//   org.lwjgl.lwjgl:lwjgl-platform:2.9.4   natives map {linux, windows, osx} -> classifiers
//                                    "natives-linux", "natives-windows", "natives-osx"; no artifact
//
// The modern natives jar of each system holds, with that system's library ending
// (".so", ".dll", ".dylib"): "liblwjgl<end>" at the top, "<os>/x64/org/lwjgl/liblwjgl_opengl<end>"
// nested, "../evil<end>", "sub/../../evil2<end>", "/abs<end>" and "C:drive<end>" shaped to
// leave their folder, "UPPER<END>" in capitals, "..<end>" (a plain file name that only looks
// odd), a class file and a manifest.  The old-style classifier jars hold "liblwjgl<end>" again
// (a name the modern jar already gave) and "liblwjgl2<end>".
//
// "1.8.9" has the older form: game arguments as one "minecraftArguments" text (with
// ${user_properties}), no "arguments", and only com.example:core:1.0 and the old-style
// classifier natives (org.lwjgl.lwjgl:lwjgl-platform:2.9.4) as libraries.
//
// With GameServicesOptions::fixtures, every version document in <fixtures>/versions is served
// too (a manifest entry of its own type each, an empty Fabric loader list each): its client,
// every library jar and classifier jar it names are generated, and its asset index is
// <fixtures>/asset_indexes/<id>.json when there is one (each distinct hash there given generated
// content of its own), else the fake's own assets under that id; every digest, size and address
// in the document is rewritten to the files served.
//
// "bench-1.0" (GameServicesOptions::install_bench) is a version of real proportions for the
// install and launch benchmarks: a 20 MiB client, 60 libraries, its own asset index "bench" of
// 3,500 objects whose sizes follow the shape of a real index (many small, a few large; about
// 400 MB), and an empty Fabric loader list.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.h"
#include "src/platform/endpoints.h"
#include "tests/fakes/fake_server.h"

namespace fenro::fakes {

enum class GameFault {
  not_found,     // 404 "not found"
  server_error,  // 500 with an HTML page
  wrong_bytes,   // 200 with the right length but other bytes
  disconnect,    // half the body, then the connection closes
  stall,         // half the body, then nothing until the fake stops
};

// "not_found", "server_error", "wrong_bytes", "disconnect", "stall".
std::optional<GameFault> fault_from_text(std::string_view text);

struct GameServicesOptions {
  // Asset objects generated besides the fixed ones (for load tests).
  std::size_t extra_assets = 0;
  // Size in bytes of each generated extra asset.
  std::size_t extra_asset_size = 256;
  // Also serve "bench-1.0" (about 400 MB held in memory).
  bool install_bench = false;
  // Also serve the version documents of this fixture folder (see above); empty for none.
  std::filesystem::path fixtures{};
};

// One asset of the index: its name and the bytes of its object.
struct FakeAsset {
  std::string name;
  std::string content;
  std::string hash;  // SHA-1 of content, lower-case hex
};

class FakeGameServices {
 public:
  static constexpr std::string_view kManifestPath = "/mc/game/version_manifest_v2.json";
  static constexpr std::string_view kRelease = "1.21.4";
  static constexpr std::string_view kSnapshot = "24w14a";
  static constexpr std::string_view kLegacy = "1.8.9";
  static constexpr std::string_view kBench = "bench-1.0";
  static constexpr std::string_view kAssetIndexId = "19";
  static constexpr std::string_view kUnstableLoader = "0.16.10";
  static constexpr std::string_view kStableLoader = "0.16.9";
  static constexpr std::string_view kOlderLoader = "0.16.8";
  static constexpr std::string_view kFabricMainClass = "net.fabricmc.loader.impl.launch.knot.KnotClient";
  static constexpr std::string_view kGameMainClass = "net.minecraft.client.main.Main";

  explicit FakeGameServices(GameServicesOptions options = {});
  FakeGameServices(const FakeGameServices&) = delete;
  FakeGameServices& operator=(const FakeGameServices&) = delete;

  FakeServer& server() { return server_; }
  const std::string& base_url() const { return server_.base_url(); }
  std::string url(std::string_view path) const { return server_.url(path); }

  // Every service of the launcher pointed at this fake (services it does not
  // fake answer 404 here rather than reaching the real network).
  Endpoints endpoints() const;
  // The same as a JSON object of texts keyed by the Endpoints field names.
  std::string endpoints_json() const;

  // Path of a version's document, its client jar, the asset index; "" when unknown.
  std::string version_json_path(std::string_view version) const;
  std::string client_jar_path(std::string_view version) const;
  std::string asset_index_path() const { return asset_index_path_; }
  static std::string fabric_list_path(std::string_view game_version);
  static std::string fabric_profile_path(std::string_view game_version, std::string_view loader);

  // The bytes served at a path, or nullptr.
  const std::string* content(std::string_view path) const;
  // Every served file: path -> bytes.
  const std::map<std::string, std::string>& files() const { return files_; }
  // The assets of the index, in the index document's order (two names share one object).
  const std::vector<FakeAsset>& assets() const { return assets_; }
  // The assets of the index served under `index_id`, by name: a fixture index's own, or the
  // fake's (assets()) for any other id.
  const std::vector<FakeAsset>& assets_of(std::string_view index_id) const;
  // The ids of the fixture versions served, in the order of their file names.
  const std::vector<std::string>& fixture_versions() const { return fixture_versions_; }

  // Puts a fault on a path, replacing an earlier one; clear() serves the path normally again.
  void inject(const std::string& path, GameFault fault);
  void clear(const std::string& path);

 private:
  void add_file(const std::string& path, std::string bytes, std::string content_type);
  void build(const GameServicesOptions& options);
  // Adds "bench-1.0"'s files and answers its manifest entry.
  json::Value build_bench_version();
  // Adds the fixture folder's versions and answers their manifest entries.
  json::Array build_fixture_versions(const std::filesystem::path& fixtures);
  // Serves the asset index `index_id` (from the fixture folder when it has one) and answers its
  // "assetIndex" reference.
  json::Object serve_fixture_asset_index(const std::filesystem::path& fixtures, const std::string& index_id);
  // Serves a generated jar at /libraries/<relative> (kept when already served) and answers its
  // artifact record.
  json::Object serve_library(const std::string& relative, std::string_view coordinate);

  FakeServer server_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> content_types_;
  std::map<std::string, std::string> version_json_paths_;
  std::map<std::string, std::string> client_jar_paths_;
  std::string asset_index_path_;
  std::vector<FakeAsset> assets_;
  std::map<std::string, std::vector<FakeAsset>, std::less<>> fixture_assets_;
  std::vector<std::string> fixture_versions_;
};

}  // namespace fenro::fakes
