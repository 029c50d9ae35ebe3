/*
 * Builds a small, self-consistent set of game download services in memory and serves it over a
 * local HTTP server. Documents name their parts by SHA-1 and size, so build() works from the
 * leaves up: assets and jars first, then the index and version documents that quote them, then the
 * manifest. add_file keeps each body in files_ and registers a handler that answers from there.
 * inject() and clear() later change what a path answers, with files_ as the record of the right
 * bytes. The file-making helpers end the process through die() when they fail.
 */
#include "tests/fakes/fake_game_services.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "model/json.h"
#include "src/platform/zip/zip_writer.h"

namespace fenro::fakes {
namespace {

namespace fs = std::filesystem;
using json::Array;
using json::Object;
using json::Value;

// Stops the whole test process, because a half-built fake would only show up later as failures
// that seem to come from the code under test.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "FakeGameServices: %s\n", what.c_str());
  std::abort();
}

std::string sha1_of(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Hashes in one call and sets `length` to the digest's real size, 20 bytes for SHA-1, so the
  // text has 40 digits although the buffer is larger.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) {
    die("SHA-1 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x4F gives "4f".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

using JarEntries = std::vector<std::pair<std::string, std::string>>;

// A jar made with the project's own ZIP writer, which only writes files: the
// archive goes through a temporary file that is removed again.
std::string make_jar(const JarEntries& entries) {
  // mkstemp overwrites the six X's in place, so `pattern` holds the real name afterwards. It also
  // creates the file, which reserves the name; the descriptor is not needed, as the writer is
  // given the path.
  std::string pattern = (fs::temp_directory_path() / "fenro-fake-jar-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) die("cannot create a temporary jar");
  ::close(fd);
  const fs::path file(pattern);
  {
    auto writer = zip::ZipWriter::create(file);
    if (!writer) die("cannot write a jar: " + writer.error());
    for (const auto& [name, bytes] : entries) {
      zip::EntryOptions options;
      if (Status st = writer->start_entry(name, options); !st) die("jar entry " + name + ": " + st.error());
      // An entry without bytes, such as the folder "linux/", is started but gets no write.
      if (bytes.empty()) continue;
      if (Status st = writer->write(bytes); !st) die("jar entry " + name + ": " + st.error());
    }
    if (Status st = writer->finish(); !st) die("cannot finish a jar: " + st.error());
  }
  // The writer's block has ended, so it is finished and destroyed before the archive is read back.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ignored;
  fs::remove(file, ignored);
  // This also catches a file that could not be opened for reading, since the stream then yields
  // nothing.
  if (bytes.empty()) die("an empty jar");
  return bytes;
}

// A small jar standing in for a Java library: one class file naming it.
std::string class_jar(std::string_view coordinate) {
  // The coordinate is part of the class file's bytes, so jars of different coordinates differ in
  // content and therefore in SHA-1.
  return make_jar({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
                   {"fake/Library.class", "class file of " + std::string(coordinate)}});
}

std::string library_ending(std::string_view os) {
  // Any name other than these two gets the Linux ending.
  if (os == "windows") return ".dll";
  if (os == "osx") return ".dylib";
  return ".so";
}

// Changes ASCII letters only, whatever the locale: "UPPER.dylib" becomes "UPPER.DYLIB".
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The modern natives jar of one system, with the awkward entry names a jar from
// outside can carry.
std::string modern_natives_jar(std::string_view os) {
  // The awkward names carry the system's own library ending, so a filter that looks at the ending
  // alone does not drop them. For linux they come out as "../evil.so", "sub/../../evil2.so",
  // "/abs.so", "C:drive.so", "UPPER.SO" and "...so", the last being an ordinary file name despite
  // its dots.
  const std::string end = library_ending(os);
  const std::string o(os);
  return make_jar({
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
      {o + "/", ""},
      {"liblwjgl" + end, "modern lwjgl native for " + o},
      {o + "/x64/org/lwjgl/liblwjgl_opengl" + end, "nested opengl native for " + o},
      {"../evil" + end, "escapes one folder up"},
      {"sub/../../evil2" + end, "escapes through a sub folder"},
      {"/abs" + end, "absolute"},
      {"C:drive" + end, "drive-relative"},
      {upper("UPPER" + end), "upper-case ending"},
      {".." + end, "a plain name made of dots"},
      {"org/lwjgl/Native.class", "class file"},
  });
}

std::string legacy_natives_jar(std::string_view os) {
  // liblwjgl has the same entry name as in the modern jar but other text, so the content of an
  // extracted file tells which jar it came from. liblwjgl2 is found only in this one.
  const std::string end = library_ending(os);
  return make_jar({
      {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n\r\n"},
      {"liblwjgl" + end, "legacy lwjgl native, must lose to the modern one"},
      {"liblwjgl2" + end, "legacy lwjgl2 native for " + std::string(os)},
  });
}

std::string maven_path(std::string_view group, std::string_view artifact, std::string_view version,
                       std::string_view classifier = {}) {
  // Only the group's dots become folders; those in the artifact and version stay. "org.lwjgl",
  // "lwjgl", "3.3.3" with "natives-linux" gives
  // "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar".
  std::string g(group);
  for (char& c : g) {
    if (c == '.') c = '/';
  }
  std::string file = std::string(artifact) + "-" + std::string(version);
  if (!classifier.empty()) file += "-" + std::string(classifier);
  return g + "/" + std::string(artifact) + "/" + std::string(version) + "/" + file + ".jar";
}

// Without `os` the rule names no system, which in the version format means that it applies to all
// of them.
Value os_rule(std::string_view action, std::optional<std::string_view> os) {
  Object rule{{"action", Value(action)}};
  if (os) rule["os"] = Object{{"name", Value(*os)}};
  return rule;
}

// Deterministic filler for generated assets.
std::string filler(std::size_t index, std::size_t size) {
  // A linear congruential generator started from the index: the same index and size give the same
  // bytes on each run, so hashes and the paths made from them stay put. The arithmetic wraps at 32
  // bits, and as the multiplier is odd, different indexes below 2^32 start from different states.
  std::string bytes(size, '\0');
  std::uint32_t state = static_cast<std::uint32_t>(index) * 2654435761u + 12345u;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // Takes the top byte because the low bits of such a generator repeat quickly; the lowest one
    // merely alternates.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A fixture document, which must be a JSON object.
Object read_fixture(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as empty text, which is no JSON object, so it ends in die()
  // as well.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<Value> parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) die("unreadable fixture " + file.string());
  return parsed->as_object();
}

}  // namespace

// The names must match exactly, case included; nullopt leaves it to the caller to refuse. "clear"
// is not among them, because the fault route handles that word before it asks here.
std::optional<GameFault> fault_from_text(std::string_view text) {
  if (text == "not_found") return GameFault::not_found;
  if (text == "server_error") return GameFault::server_error;
  if (text == "wrong_bytes") return GameFault::wrong_bytes;
  if (text == "disconnect") return GameFault::disconnect;
  if (text == "stall") return GameFault::stall;
  return std::nullopt;
}

FakeGameServices::FakeGameServices(GameServicesOptions options) {
  // build() writes absolute addresses from server_.base_url() into documents and then hashes them,
  // so the server's address has to be final before this call.
  build(options);
  // Sets faults over HTTP, for a test that drives the fake from outside this process: `path` names
  // the file and `kind` is "clear" or a name that fault_from_text knows. Bad input is answered
  // with 400 and changes nothing. The handler holds `this`, so the object must not move while the
  // server runs.
  server_.on("POST", "/__fault", [this](const httplib::Request& request, httplib::Response& response) {
    const std::string path = request.get_param_value("path");
    const std::string kind = request.get_param_value("kind");
    if (path.empty() || path.front() != '/') {
      response.status = 400;
      response.set_content("path must start with /", "text/plain");
      return;
    }
    if (kind == "clear") {
      clear(path);
    } else if (auto fault = fault_from_text(kind)) {
      inject(path, *fault);
    } else {
      response.status = 400;
      response.set_content("unknown kind", "text/plain");
      return;
    }
    response.set_content("ok", "text/plain");
  });
}

// A second call for the same path overwrites the bytes inside the same map node, so pointers held
// by earlier handlers stay valid. Erasing a node would leave them dangling.
void FakeGameServices::add_file(const std::string& path, std::string bytes, std::string content_type) {
  // The handler answers from the one copy kept here (map nodes never move), so
  // large worlds are not held twice.
  const std::string* kept = &(files_[path] = std::move(bytes));
  server_.on("GET", path, [kept, content_type](const httplib::Request&, httplib::Response& response) {
    response.set_content(*kept, content_type);
  });
  // Moved only here, after the handler above has copied it. clear() needs the type again when it
  // puts the file back.
  content_types_[path] = std::move(content_type);
}

// Later steps depend on earlier ones through members as well as locals: assets_ and
// asset_index_path_ must be set before build_fixture_versions runs, because an index id without a
// fixture is served from them.
void FakeGameServices::build(const GameServicesOptions& options) {
  const std::string base = server_.base_url();
  const std::string libraries_root = base + "/libraries/";
  const std::string maven_root = base + "/maven/";
  constexpr std::string_view kJar = "application/java-archive";
  constexpr std::string_view kJson = "application/json";

  // ---- asset objects and their index ----
  assets_ = {
      {"icons/icon_16x16.png", "fake png, 16 by 16", ""},
      {"minecraft/lang/en_us.json", R"({"menu.play":"Play"})", ""},
      {"minecraft/sounds/ambient/cave/cave1.ogg", "fake ogg: cave one", ""},
      {"minecraft/sounds/ambient/cave/cave1_copy.ogg", "fake ogg: cave one", ""},
      {"pack.mcmeta", R"({"pack":{"pack_format":46,"description":"fake"}})", ""},
  };
  // The position is the filler's seed, so the extra assets differ from each other. Very short ones
  // can still coincide, which the check of files_ below takes care of.
  for (std::size_t i = 0; i < options.extra_assets; ++i) {
    assets_.push_back({"fenro/extra/" + std::to_string(i) + ".bin", filler(i, options.extra_asset_size), ""});
  }
  Object objects;
  for (FakeAsset& asset : assets_) {
    asset.hash = sha1_of(asset.content);
    objects[asset.name] =
        Object{{"hash", Value(asset.hash)}, {"size", Value(std::uint64_t{asset.content.size()})}};
    // The folder is the first two digits of the hash: one that begins with "3f" is served under
    // "/assets/3f/".
    const std::string path = "/assets/" + asset.hash.substr(0, 2) + "/" + asset.hash;
    // cave1.ogg and cave1_copy.ogg have equal content and so one hash and one path. The index
    // lists both names, but the object is registered once.
    if (!files_.count(path)) add_file(path, asset.content, "application/octet-stream");
  }
  const std::string index_text =
      json::to_compact(Value(Object{{"objects", Value(std::move(objects))}, {"virtual", Value(false)}}));
  // Hash, size and served body must all come from this one text; writing the JSON a second time in
  // a different form would break the match.
  const std::string index_sha1 = sha1_of(index_text);
  asset_index_path_ = "/v1/packages/" + index_sha1 + "/" + std::string(kAssetIndexId) + ".json";
  add_file(asset_index_path_, index_text, std::string(kJson));
  // Adds up names, not distinct objects, so the content shared by the two cave sounds counts
  // twice.
  std::uint64_t total_size = 0;
  for (const FakeAsset& asset : assets_) total_size += asset.content.size();

  // ---- library jars ----
  Array libraries;
  // Serves the jar and returns the download entry that describes it, so that hash, size and
  // address are taken from the very bytes being served.
  auto artifact = [&](const std::string& relative, const std::string& bytes) {
    add_file("/libraries/" + relative, bytes, std::string(kJar));
    return Object{{"path", Value(relative)},
                  {"sha1", Value(sha1_of(bytes))},
                  {"size", Value(std::uint64_t{bytes.size()})},
                  {"url", Value(libraries_root + relative)}};
  };
  // `rules` has three cases: nullopt leaves the member out, an empty array is written as an empty
  // list, and a filled one is written as given.
  auto plain_library = [&](std::string_view group, std::string_view name, std::string_view version,
                           std::optional<Array> rules) {
    const std::string coordinate = std::string(group) + ":" + std::string(name) + ":" + std::string(version);
    Object library{{"name", Value(coordinate)},
                   {"downloads",
                    Object{{"artifact", artifact(maven_path(group, name, version), class_jar(coordinate))}}}};
    if (rules) library["rules"] = std::move(*rules);
    libraries.push_back(std::move(library));
  };
  plain_library("com.example", "core", "1.0", std::nullopt);
  plain_library("com.example", "windows-only", "1.0", Array{os_rule("allow", "windows")});
  // Rules are read in order and the last one that matches decides: on osx the disallow overrides
  // the general allow, while linux and windows keep the allow.
  plain_library("com.example", "not-on-osx", "2.0",
                Array{os_rule("allow", std::nullopt), os_rule("disallow", "osx")});
  // Here `rules` is present but empty, unlike in core, which has no such member at all.
  plain_library("com.example", "nowhere", "1.0", Array{});
  plain_library("org.lwjgl", "lwjgl", "3.3.3", std::nullopt);
  // The modern form: each system's natives are a library of their own, with the classifier as the
  // fourth part of the name and a rule that limits it to that system.
  for (std::string_view os : {"linux", "windows", "osx"}) {
    const std::string classifier = "natives-" + std::string(os);
    const std::string relative = maven_path("org.lwjgl", "lwjgl", "3.3.3", classifier);
    libraries.push_back(Object{
        {"name", Value("org.lwjgl:lwjgl:3.3.3:" + classifier)},
        {"downloads", Object{{"artifact", artifact(relative, modern_natives_jar(os))}}},
        {"rules", Array{os_rule("allow", os)}},
    });
  }
  {
    // The older form: a single library lists one jar per system under `classifiers`, and `natives`
    // says which to take, for example linux to "natives-linux". It has no `artifact`, so code that
    // expects a main jar in each library fails on it.
    Object classifiers;
    Object natives;
    for (std::string_view os : {"linux", "windows", "osx"}) {
      const std::string classifier = "natives-" + std::string(os);
      classifiers[classifier] = artifact(maven_path("org.lwjgl.lwjgl", "lwjgl-platform", "2.9.4", classifier),
                                         legacy_natives_jar(os));
      natives[std::string(os)] = Value(classifier);
    }
    libraries.push_back(Object{
        {"name", Value("org.lwjgl.lwjgl:lwjgl-platform:2.9.4")},
        {"downloads", Object{{"classifiers", std::move(classifiers)}}},
        {"natives", std::move(natives)},
        {"extract", Object{{"exclude", Array{Value("META-INF/")}}}},
    });
  }

  // ---- version documents ----
  Array manifest_versions;
  for (std::string_view version : {kSnapshot, kRelease}) {
    const std::string v(version);
    // The version is part of the class bytes, so each version's client has its own hash and with
    // it its own path.
    const std::string client = make_jar({{"net/minecraft/client/main/Main.class", "the game " + v}});
    const std::string client_sha1 = sha1_of(client);
    const std::string client_path = "/v1/objects/" + client_sha1 + "/client.jar";
    add_file(client_path, client, std::string(kJar));
    client_jar_paths_[v] = client_path;

    // `libraries` is copied into the document, not moved, because the next round and the older
    // version further down read it again.
    Object document{
        {"id", Value(v)},
        {"type", Value(version == kRelease ? "release" : "snapshot")},
        {"mainClass", Value(kGameMainClass)},
        {"libraries", libraries},
        {"downloads", Object{{"client", Object{{"sha1", Value(client_sha1)},
                                               {"size", Value(std::uint64_t{client.size()})},
                                               {"url", Value(base + client_path)}}}}},
        {"assetIndex", Object{{"id", Value(kAssetIndexId)},
                              {"sha1", Value(index_sha1)},
                              {"size", Value(std::uint64_t{index_text.size()})},
                              {"totalSize", Value(total_size)},
                              {"url", Value(base + asset_index_path_)}}},
        {"assets", Value(kAssetIndexId)},
        {"javaVersion", Object{{"component", Value("java-runtime-delta")}, {"majorVersion", Value(21)}}},
        {"complianceLevel", Value(1)},
        {"minimumLauncherVersion", Value(21)},
        {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
        {"time", Value("2024-12-03T10:12:57+00:00")},
    };
    // The two versions cover both ways to state arguments. The release has lists in which plain
    // texts stand beside conditional objects, whose `value` is a single text ("--demo") in one
    // case and a list in the other. The snapshot has one text to be split at spaces.
    if (version == kRelease) {
      document["arguments"] = Object{
          {"game", Array{Value("--username"), Value("${auth_player_name}"), Value("--version"),
                         Value("${version_name}"), Value("--gameDir"), Value("${game_directory}"),
                         Value("--assetsDir"), Value("${assets_root}"), Value("--assetIndex"),
                         Value("${assets_index_name}"), Value("--uuid"), Value("${auth_uuid}"),
                         Value("--accessToken"), Value("${auth_access_token}"),
                         Object{{"rules", Array{Object{{"action", Value("allow")},
                                                       {"features", Object{{"is_demo_user", Value(true)}}}}}},
                                {"value", Value("--demo")}}}},
          {"jvm",
           Array{Object{{"rules", Array{os_rule("allow", "osx")}},
                        {"value", Array{Value("-XstartOnFirstThread")}}},
                 Value("-Djava.library.path=${natives_directory}"), Value("-cp"), Value("${classpath}")}},
      };
    } else {
      document["minecraftArguments"] = Value("--username ${auth_player_name} --version ${version_name}");
    }
    // The document has to be complete at this point: the SHA-1 of its text goes into both the path
    // and the manifest entry.
    const std::string text = json::to_compact(Value(std::move(document)));
    const std::string sha1 = sha1_of(text);
    const std::string path = "/v1/packages/" + sha1 + "/" + v + ".json";
    add_file(path, text, std::string(kJson));
    version_json_paths_[v] = path;
    manifest_versions.push_back(Object{{"id", Value(v)},
                                       {"type", Value(version == kRelease ? "release" : "snapshot")},
                                       {"url", Value(base + path)},
                                       {"time", Value("2024-12-03T10:24:48+00:00")},
                                       {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
                                       {"sha1", Value(sha1)},
                                       {"complianceLevel", Value(1)}});
  }
  // The older form: one text of game arguments, old-style natives only, no Fabric loader.
  {
    const std::string v(kLegacy);
    const std::string client = make_jar({{"net/minecraft/client/main/Main.class", "the game " + v}});
    const std::string client_sha1 = sha1_of(client);
    const std::string client_path = "/v1/objects/" + client_sha1 + "/client.jar";
    add_file(client_path, client, std::string(kJar));
    client_jar_paths_[v] = client_path;
    Array legacy_libraries;
    for (const Value& library : libraries) {
      const std::string& name = library.as_object().at("name").as_string();
      // Picks by exact coordinate, so a changed name or version in the list above would drop that
      // library from the older version without any error.
      if (name == "com.example:core:1.0" || name == "org.lwjgl.lwjgl:lwjgl-platform:2.9.4") {
        legacy_libraries.push_back(library);
      }
    }
    // Unlike the documents above, this one has neither `javaVersion` nor `complianceLevel`, so its
    // reader has to do without them. The manifest entry below does state a level.
    Object document{
        {"id", Value(v)},
        {"type", Value("release")},
        {"mainClass", Value(kGameMainClass)},
        {"minecraftArguments",
         Value("--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} "
               "--assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} "
               "--accessToken ${auth_access_token} --userProperties ${user_properties} --userType "
               "${user_type}")},
        {"libraries", std::move(legacy_libraries)},
        {"downloads", Object{{"client", Object{{"sha1", Value(client_sha1)},
                                               {"size", Value(std::uint64_t{client.size()})},
                                               {"url", Value(base + client_path)}}}}},
        {"assetIndex", Object{{"id", Value(kAssetIndexId)},
                              {"sha1", Value(index_sha1)},
                              {"size", Value(std::uint64_t{index_text.size()})},
                              {"totalSize", Value(total_size)},
                              {"url", Value(base + asset_index_path_)}}},
        {"assets", Value(kAssetIndexId)},
        {"minimumLauncherVersion", Value(14)},
        {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
        {"time", Value("2024-12-03T10:12:57+00:00")},
    };
    const std::string text = json::to_compact(Value(std::move(document)));
    const std::string sha1 = sha1_of(text);
    const std::string path = "/v1/packages/" + sha1 + "/" + v + ".json";
    add_file(path, text, std::string(kJson));
    version_json_paths_[v] = path;
    manifest_versions.push_back(Object{{"id", Value(v)},
                                       {"type", Value("release")},
                                       {"url", Value(base + path)},
                                       {"time", Value("2024-12-03T10:24:48+00:00")},
                                       {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
                                       {"sha1", Value(sha1)},
                                       {"complianceLevel", Value(1)}});
    // An empty list is a successful answer that says there are no loaders, which is different from
    // a failed request.
    add_file(fabric_list_path(kLegacy), "[]", std::string(kJson));
  }
  // Built only on request, as it takes hundreds of megabytes of memory. It has to come before the
  // manifest is written, or its entry would not be served.
  if (options.install_bench) manifest_versions.push_back(build_bench_version());
  if (!options.fixtures.empty()) {
    for (Value& entry : build_fixture_versions(options.fixtures))
      manifest_versions.push_back(std::move(entry));
  }
  // An old version without a compliance level whose document this fake does not have.
  manifest_versions.push_back(Object{{"id", Value("b1.7.3")},
                                     {"type", Value("old_beta")},
                                     {"url", Value(base + "/v1/packages/missing/b1.7.3.json")},
                                     {"time", Value("2010-09-18T00:00:00+00:00")},
                                     {"releaseTime", Value("2010-09-18T00:00:00+00:00")},
                                     {"sha1", Value("0000000000000000000000000000000000000000")}});
  // The list is moved into the text here, so every version must have been added by now.
  add_file(std::string(kManifestPath),
           json::to_compact(
               Value(Object{{"latest", Object{{"release", Value(kRelease)}, {"snapshot", Value(kSnapshot)}}},
                            {"versions", std::move(manifest_versions)}})),
           std::string(kJson));

  // ---- Fabric meta and its repository ----
  Array loaders;
  // The unstable loader stands first, so picking the first entry and picking the first stable one
  // give different results.
  const std::array<std::pair<std::string_view, bool>, 3> loader_versions = {
      {{kUnstableLoader, false}, {kStableLoader, true}, {kOlderLoader, true}}};
  // Counts down by one per entry, which gives the loaders the builds 10, 9 and 8 in list order.
  std::uint32_t build = 10;
  for (const auto& [loader, stable] : loader_versions) {
    loaders.push_back(Object{
        {"loader", Object{{"separator", Value(".")},
                          {"build", Value(build--)},
                          {"maven", Value("net.fabricmc:fabric-loader:" + std::string(loader))},
                          {"version", Value(loader)},
                          {"stable", Value(stable)}}},
        {"intermediary", Object{{"maven", Value("net.fabricmc:intermediary:" + std::string(kRelease))},
                                {"version", Value(kRelease)},
                                {"stable", Value(true)}}},
    });
  }
  add_file(fabric_list_path(kRelease), json::to_compact(Value(std::move(loaders))), std::string(kJson));
  add_file(fabric_list_path(kSnapshot), "[]", std::string(kJson));

  auto maven_jar = [&](std::string_view group, std::string_view name, std::string_view version) {
    const std::string relative = maven_path(group, name, version);
    const std::string coordinate = std::string(group) + ":" + std::string(name) + ":" + std::string(version);
    // The three loader profiles share sponge-mixin and intermediary, so those jars are made in the
    // first round and found again in the next two. The coordinate is returned in each case.
    if (!files_.count("/maven/" + relative))
      add_file("/maven/" + relative, class_jar(coordinate), std::string(kJar));
    return coordinate;
  };
  const std::string extra_relative = maven_path("com.example", "fabric-extra", "1.0");
  // This jar lies under the ordinary libraries, not in the Maven repository, and its entry below
  // has no `url`: a reader has to fall back to its default library address to find it.
  add_file("/libraries/" + extra_relative, class_jar("com.example:fabric-extra:1.0"), std::string(kJar));
  for (const auto& entry : loader_versions) {
    const std::string_view loader = entry.first;
    // `url` is the root of a repository here, not the full address of a jar as in the version
    // documents above. The rest of the address has to be derived from `name`, the way maven_path
    // does it.
    Array fabric_libraries{
        Object{{"name", Value(maven_jar("net.fabricmc", "sponge-mixin", "0.15.4+mixin.0.8.7"))},
               {"url", Value(maven_root)},
               {"sha1", Value("ignored by the launcher")}},
        Object{{"name", Value(maven_jar("net.fabricmc", "intermediary", kRelease))},
               {"url", Value(maven_root)}},
        Object{{"name", Value(maven_jar("net.fabricmc", "fabric-loader", loader))},
               {"url", Value(maven_root)}},
        Object{{"name", Value("com.example:fabric-extra:1.0")}},
    };
    // A profile is only a partial version document: `inheritsFrom` names the release, which
    // supplies the client jar, the asset index and the game's own libraries. The JVM argument has
    // spaces inside it and at its end, so it arrives intact only when passed on as one argument.
    Object profile{
        {"id", Value("fabric-loader-" + std::string(loader) + "-" + std::string(kRelease))},
        {"inheritsFrom", Value(kRelease)},
        {"type", Value("release")},
        {"mainClass", Value(kFabricMainClass)},
        {"arguments",
         Object{{"game", Array{}}, {"jvm", Array{Value("-DFabricMcEmu= net.minecraft.client.main.Main ")}}}},
        {"libraries", std::move(fabric_libraries)},
        {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
        {"time", Value("2024-12-03T10:12:57+00:00")},
    };
    add_file(fabric_profile_path(kRelease, loader), json::to_compact(Value(std::move(profile))),
             std::string(kJson));
  }
}

// Registers a large version and returns its manifest entry, which the caller must add to the list.
// The bodies stay in files_: about 400 MB of assets, 60 libraries of 16 KiB to 2 MiB each and a
// client of 20 MiB.
Value FakeGameServices::build_bench_version() {
  const std::string base = server_.base_url();
  const std::string v(kBench);
  // The seed is constant, so the sizes repeat from run to run. The engine's numbers are fixed by
  // the C++ standard, but the distributions' are not, so another standard library may give other
  // sizes.
  std::mt19937_64 random(20241203);

  // Sizes shaped like a real index: most objects are small textures and
  // sounds, a few are long pieces of music.  Scaled to about 400 MB in all.
  constexpr std::size_t kObjects = 3500;
  constexpr double kTotal = 400.0 * 1000 * 1000;
  // The median of a lognormal distribution is e raised to its first parameter, so half of the
  // draws are below 12 KiB. The second parameter sets how far the tail of large ones reaches.
  std::lognormal_distribution<double> shape(std::log(12.0 * 1024), 1.9);
  std::vector<double> raw(kObjects);
  double sum = 0;
  for (double& size : raw) {
    // Caps a draw at 12 MiB so that one extreme value cannot take up much of the total. The cap
    // comes before the scaling, which can still carry a size beyond it.
    size = std::min(shape(random), 12.0 * 1024 * 1024);
    sum += size;
  }
  Object objects;
  for (std::size_t i = 0; i < kObjects; ++i) {
    // Scales the draws so that they add up to nearly kTotal: had they come to 200 MB, each would
    // be doubled. The cast drops fractions, and the lower bound keeps every object at one byte or
    // more.
    const auto size = static_cast<std::size_t>(std::max(1.0, raw[i] * kTotal / sum));
    // Objects count from 1,000,000, libraries from 2,000,000 and the client uses 3,000,000, so
    // these bodies do not share a seed with each other or with the extra assets, which count from
    // 0.
    std::string bytes = filler(1'000'000 + i, size);
    const std::string hash = sha1_of(bytes);
    objects["bench/object_" + std::to_string(i) + ".ogg"] =
        Object{{"hash", Value(hash)}, {"size", Value(std::uint64_t{bytes.size()})}};
    const std::string path = "/assets/" + hash.substr(0, 2) + "/" + hash;
    // `bytes` is moved only after its hash and size have been taken; from here on the copy in
    // files_ is the one that counts.
    if (!files_.count(path)) add_file(path, std::move(bytes), "application/octet-stream");
  }
  const std::string index_text = json::to_compact(Value(Object{{"objects", Value(std::move(objects))}}));
  const std::string index_sha1 = sha1_of(index_text);
  const std::string index_path = "/v1/packages/" + index_sha1 + "/bench.json";
  add_file(index_path, index_text, "application/json");

  Array libraries;
  std::uniform_int_distribution<std::size_t> library_size(16 * 1024, 2 * 1024 * 1024);
  for (int i = 0; i < 60; ++i) {
    const std::string name = "lib" + std::to_string(i);
    const std::string relative = maven_path("org.bench", name, "1.0");
    std::string bytes = filler(2'000'000 + i, library_size(random));
    Object artifact{{"path", Value(relative)},
                    {"sha1", Value(sha1_of(bytes))},
                    {"size", Value(std::uint64_t{bytes.size()})},
                    {"url", Value(base + "/libraries/" + relative)}};
    // Comes after the entry above is complete, because the move empties the text that its hash and
    // size are read from.
    add_file("/libraries/" + relative, std::move(bytes), "application/java-archive");
    libraries.push_back(Object{{"name", Value("org.bench:" + name + ":1.0")},
                               {"downloads", Object{{"artifact", std::move(artifact)}}}});
  }
  std::string client = filler(3'000'000, 20 * 1024 * 1024);
  const std::string client_sha1 = sha1_of(client);
  const std::string client_path = "/v1/objects/" + client_sha1 + "/client.jar";
  // Read before the move below; afterwards `client` no longer tells the size.
  const std::uint64_t client_size = client.size();
  add_file(client_path, std::move(client), "application/java-archive");
  client_jar_paths_[v] = client_path;
  // Fabric has no loader for it, so a vanilla profile plays it as plain vanilla.
  add_file(fabric_list_path(kBench), "[]", "application/json");

  Object document{
      {"id", Value(v)},
      {"type", Value("release")},
      {"mainClass", Value(kGameMainClass)},
      {"libraries", std::move(libraries)},
      {"downloads", Object{{"client", Object{{"sha1", Value(client_sha1)},
                                             {"size", Value(client_size)},
                                             {"url", Value(base + client_path)}}}}},
      {"assetIndex", Object{{"id", Value("bench")},
                            {"sha1", Value(index_sha1)},
                            {"size", Value(std::uint64_t{index_text.size()})},
                            {"totalSize", Value(std::uint64_t{0})},
                            {"url", Value(base + index_path)}}},
      {"assets", Value("bench")},
      {"arguments", Object{{"game", Array{}}, {"jvm", Array{}}}},
  };
  const std::string text = json::to_compact(Value(std::move(document)));
  const std::string sha1 = sha1_of(text);
  const std::string path = "/v1/packages/" + sha1 + "/" + v + ".json";
  add_file(path, text, "application/json");
  version_json_paths_[v] = path;
  return Object{{"id", Value(v)},
                {"type", Value("release")},
                {"url", Value(base + path)},
                {"time", Value("2024-12-03T10:24:48+00:00")},
                {"releaseTime", Value("2024-12-03T10:12:57+00:00")},
                {"sha1", Value(sha1)},
                {"complianceLevel", Value(1)}};
}

// Gives a fixture's library a jar of this server's own: the relative path is kept, while hash,
// size and address describe the bytes served here.
Object FakeGameServices::serve_library(const std::string& relative, std::string_view coordinate) {
  const std::string path = "/libraries/" + relative;
  if (!files_.count(path)) add_file(path, class_jar(coordinate), "application/java-archive");
  // Reads the stored bytes back, because several versions may name the same path. The jar of the
  // first call stays, and later calls describe that one even if their coordinate differs.
  const std::string& bytes = files_.at(path);
  return Object{{"path", Value(relative)},
                {"sha1", Value(sha1_of(bytes))},
                {"size", Value(std::uint64_t{bytes.size()})},
                {"url", Value(server_.base_url() + path)}};
}

// Serves an asset index and returns the `assetIndex` member for a version document. If the
// fixtures have a document for the id, its names are kept and its objects get new content;
// otherwise the index made by build() is served under that id. Versions may share an id: a
// repeated call produces the same text and path, so nothing is registered twice.
Object FakeGameServices::serve_fixture_asset_index(const fs::path& fixtures, const std::string& index_id) {
  std::vector<FakeAsset> assets;
  bool from_fixture = false;
  Object document;
  const fs::path fixture = fixtures / "asset_indexes" / (index_id + ".json");
  if (fs::exists(fixture)) {
    from_fixture = true;
    document = read_fixture(fixture);
    // Each distinct stand-in hash gets content of its own, so names that share one share a file.
    Object objects;
    for (const auto& [name, object] : document.at("objects").as_object()) {
      // The index id is part of the content, so the same hash in two indexes gives two objects.
      // Hash "ab" in index "5" becomes "fake object ab (5)", and its real SHA-1 then replaces
      // "ab".
      const std::string content =
          "fake object " + object.as_object().at("hash").as_string() + " (" + index_id + ")";
      FakeAsset asset{name, content, sha1_of(content)};
      objects[name] = Object{{"hash", Value(asset.hash)}, {"size", Value(std::uint64_t{content.size()})}};
      const std::string path = "/assets/" + asset.hash.substr(0, 2) + "/" + asset.hash;
      if (!files_.count(path)) add_file(path, content, "application/octet-stream");
      assets.push_back(std::move(asset));
    }
    // Only `objects` is replaced; the other members of the fixture go out as they were.
    document["objects"] = std::move(objects);
  }
  // Needs the index from build() to be in place already, since content() returns null for an
  // unknown path.
  std::string text = *content(asset_index_path_);
  if (from_fixture) {
    text = json::to_compact(Value(std::move(document)));
    // Copied, because the sum of sizes below still reads `assets`. An id without a fixture is not
    // recorded, and assets_of() then answers with assets_.
    fixture_assets_[index_id] = assets;
  } else {
    assets = assets_;
  }
  const std::string sha1 = sha1_of(text);
  // The id is part of the path, so the index from build() served under two ids has one hash but
  // two addresses.
  const std::string path = "/v1/packages/" + sha1 + "/" + index_id + ".json";
  if (!files_.count(path)) add_file(path, text, "application/json");
  std::uint64_t total_size = 0;
  for (const FakeAsset& asset : assets) total_size += asset.content.size();
  return Object{{"id", Value(index_id)},
                {"sha1", Value(sha1)},
                {"size", Value(std::uint64_t{text.size()})},
                {"totalSize", Value(total_size)},
                {"url", Value(server_.base_url() + path)}};
}

// Turns each JSON file in "versions" into a served version and returns the manifest entries.
// Client, libraries and asset index are pointed at this server, while members not touched here,
// such as the arguments, go out unchanged. The members read with at(), among them `downloads`,
// `libraries`, `time` and `complianceLevel`, must be present in a fixture.
Array FakeGameServices::build_fixture_versions(const fs::path& fixtures) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fixtures / "versions")) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // The directory iterator promises no order; sorting gives the manifest and fixture_versions_ the
  // same order on each run.
  std::sort(files.begin(), files.end());
  const std::string base = server_.base_url();
  Array manifest_entries;
  for (const fs::path& file : files) {
    Object document = read_fixture(file);
    const std::string v = document.at("id").as_string();

    const std::string client = make_jar({{"net/minecraft/client/main/Main.class", "the game " + v}});
    const std::string client_path = "/v1/objects/" + sha1_of(client) + "/client.jar";
    add_file(client_path, client, "application/java-archive");
    client_jar_paths_[v] = client_path;
    // Replaces or adds `client` alone; any other download that the fixture lists keeps its own
    // address.
    document.at("downloads").as_object()["client"] = Object{{"sha1", Value(sha1_of(client))},
                                                            {"size", Value(std::uint64_t{client.size()})},
                                                            {"url", Value(base + client_path)}};

    for (Value& library : document.at("libraries").as_array()) {
      Object& entry = library.as_object();
      auto downloads = entry.find("downloads");
      // A library without `downloads` has no entry to redirect and is passed on as it is.
      if (downloads == entry.end()) continue;
      const std::string& name = entry.at("name").as_string();
      Object& files_of = downloads->second.as_object();
      if (auto artifact = files_of.find("artifact"); artifact != files_of.end()) {
        // The path is read from the old entry, which is replaced only once the new one is
        // complete.
        artifact->second = serve_library(artifact->second.as_object().at("path").as_string(), name);
      }
      if (auto classifiers = files_of.find("classifiers"); classifiers != files_of.end()) {
        for (auto& [classifier, jar] : classifiers->second.as_object()) {
          // The classifier is appended to the coordinate, so each of these jars has different
          // bytes. They are plain class jars all the same, with no native library inside.
          jar = serve_library(jar.as_object().at("path").as_string(), name + ":" + classifier);
        }
      }
    }

    document["assetIndex"] =
        serve_fixture_asset_index(fixtures, document.at("assetIndex").as_object().at("id").as_string());

    // Copies the document instead of moving it, since the manifest entry below still reads members
    // from it.
    const std::string text = json::to_compact(Value(document));
    const std::string sha1 = sha1_of(text);
    const std::string path = "/v1/packages/" + sha1 + "/" + v + ".json";
    add_file(path, text, "application/json");
    version_json_paths_[v] = path;
    add_file(fabric_list_path(v), "[]", "application/json");
    fixture_versions_.push_back(v);
    manifest_entries.push_back(Object{{"id", Value(v)},
                                      {"type", document.at("type")},
                                      {"url", Value(base + path)},
                                      {"time", document.at("time")},
                                      {"releaseTime", document.at("releaseTime")},
                                      {"sha1", Value(sha1)},
                                      {"complianceLevel", document.at("complianceLevel")}});
  }
  return manifest_entries;
}

// An id with no fixture index gets assets_, in line with what serve_fixture_asset_index serves for
// it. An unknown id gets that list too, not an error.
const std::vector<FakeAsset>& FakeGameServices::assets_of(std::string_view index_id) const {
  auto it = fixture_assets_.find(index_id);
  return it == fixture_assets_.end() ? assets_ : it->second;
}

// Points every service at this one server, where only the path tells them apart. The values come
// in three forms: the base address, a root ending in a slash to which a relative path can be
// appended, and a host name without a scheme.
Endpoints FakeGameServices::endpoints() const {
  const std::string base = server_.base_url();
  Endpoints e;
  e.identity = base;
  e.xbox_user_auth = base;
  e.xbox_live_site_name = "127.0.0.1";
  e.xbox_live_relying_party = base;
  e.xsts = base;
  e.game_services = base;
  e.game_services_relying_party = base + "/";
  e.xbox_web_site_host = "127.0.0.1";
  e.version_manifest = base;
  e.libraries = base + "/libraries/";
  e.assets = base + "/assets/";
  e.fabric_meta = base;
  e.modrinth_api = base;
  // Includes the port, unlike the other two host names, which are the bare address.
  e.modrinth_file_host = "127.0.0.1:" + std::to_string(server_.port());
  e.avatar = base;
  e.fonts = base;
  e.font_files = base;
  e.update_server = base;
  return e;
}

// Takes its values from endpoints(), so the two agree on them. A new member of Endpoints needs a
// line in both methods.
std::string FakeGameServices::endpoints_json() const {
  const Endpoints e = endpoints();
  return json::to_compact(Value(Object{
      {"identity", Value(e.identity)},
      {"xbox_user_auth", Value(e.xbox_user_auth)},
      {"xbox_live_site_name", Value(e.xbox_live_site_name)},
      {"xbox_live_relying_party", Value(e.xbox_live_relying_party)},
      {"xsts", Value(e.xsts)},
      {"game_services", Value(e.game_services)},
      {"game_services_relying_party", Value(e.game_services_relying_party)},
      {"xbox_web_site_host", Value(e.xbox_web_site_host)},
      {"version_manifest", Value(e.version_manifest)},
      {"libraries", Value(e.libraries)},
      {"assets", Value(e.assets)},
      {"fabric_meta", Value(e.fabric_meta)},
      {"modrinth_api", Value(e.modrinth_api)},
      {"modrinth_file_host", Value(e.modrinth_file_host)},
      {"avatar", Value(e.avatar)},
      {"fonts", Value(e.fonts)},
      {"font_files", Value(e.font_files)},
      {"update_server", Value(e.update_server)},
  }));
}

// Returns empty text for a version that has no document here. That includes b1.7.3, which the
// manifest lists, unless a fixture supplies it.
std::string FakeGameServices::version_json_path(std::string_view version) const {
  auto it = version_json_paths_.find(std::string(version));
  return it == version_json_paths_.end() ? std::string() : it->second;
}

std::string FakeGameServices::client_jar_path(std::string_view version) const {
  auto it = client_jar_paths_.find(std::string(version));
  return it == client_jar_paths_.end() ? std::string() : it->second;
}

std::string FakeGameServices::fabric_list_path(std::string_view game_version) {
  return "/v2/versions/loader/" + std::string(game_version);
}

// A profile lies below the list of its game version: "1.21.4" with loader "0.16.9" gives
// "/v2/versions/loader/1.21.4/0.16.9/profile/json".
std::string FakeGameServices::fabric_profile_path(std::string_view game_version, std::string_view loader) {
  return "/v2/versions/loader/" + std::string(game_version) + "/" + std::string(loader) + "/profile/json";
}

// Gives the right bytes even while a fault is set, because inject() leaves files_ alone. Null
// means that the path was never added; otherwise the pointer leads into files_ and must not
// outlive this object.
const std::string* FakeGameServices::content(std::string_view path) const {
  auto it = files_.find(std::string(path));
  return it == files_.end() ? nullptr : &it->second;
}

void FakeGameServices::inject(const std::string& path, GameFault fault) {
  // Starts from the normal answer, so a fault set earlier on this path is taken back before the
  // new one is applied.
  clear(path);
  const std::string* bytes = content(path);
  // A path without a file can be made to fail too; the made-up body gives the faults below
  // something to cut or alter.
  const std::string body = bytes ? *bytes : std::string("a body that is cut short");
  // Half of the body is passed together with the full size, so the announced length is never
  // reached. The made-up body has 24 bytes, of which 12 are passed.
  const std::string half = body.substr(0, body.size() / 2);
  switch (fault) {
    case GameFault::not_found:
      server_.fail_with_status(path, 404, "not found");
      return;
    case GameFault::server_error:
      server_.fail_with_status(path, 500, "<html><body><h1>500 Internal Server Error</h1></body></html>");
      return;
    case GameFault::wrong_bytes: {
      std::string wrong = body;
      // XOR with a nonzero value changes every byte and keeps the length, so 0x41 becomes 0x1B.
      // The answer has status 200 and the right size, which leaves the hash to reveal the damage.
      for (char& c : wrong) c = static_cast<char>(c ^ 0x5A);
      server_.serve(path, std::move(wrong), 200, "application/octet-stream");
      return;
    }
    case GameFault::disconnect:
      server_.disconnect_mid_body(path, half, body.size());
      return;
    case GameFault::stall:
      // The pause is an hour, so in practice it is the client's own timeout or a cancel that ends
      // the wait.
      server_.stall(path, std::chrono::hours(1), half, body.size());
      return;
  }
}

// Takes back a fault in two steps. Clearing it in the server is not enough on its own, because
// wrong_bytes is set through serve(), so the proper answer has to be registered again.
void FakeGameServices::clear(const std::string& path) {
  server_.clear_fault(path);
  if (auto it = files_.find(path); it != files_.end()) {
    // add_file fills files_ and content_types_ together, so a path found in the one is present in
    // the other.
    server_.serve(path, it->second, 200, content_types_.at(path));
  } else {
    // No file belongs to this path, yet an earlier wrong_bytes may have put a made-up body there;
    // a plain 404 takes its place.
    server_.on("GET", path, [](const httplib::Request&, httplib::Response& response) {
      response.status = 404;
      response.set_content("not found", "text/plain");
    });
  }
}

}  // namespace fenro::fakes
