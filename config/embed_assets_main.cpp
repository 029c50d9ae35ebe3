// Build-time generator of the embedded page: reads the web interface's build
// output, compresses every file with Brotli and writes a C++ source that
// defines embedded_asset_table() with the files and the five script hashes.
//
//   fenro_embed_assets <dist folder> <output .cpp>
//
// The scripts are told apart by the Vite manifest (<dist>/.vite/manifest.json,
// not embedded): the entry "index.html" is the main bundle; the chunks named
// "core", "dialog", "opener" and "window" are the core API module, the dialog
// binding, the shell binding and the window API module.  The output is
// rewritten only when its content changes, so an unchanged page recompiles
// nothing.  Prints the main bundle's raw and compressed size.

#include <brotli/encode.h>
#include <fmt/core.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/csp_hash.h"
#include "model/json.h"

namespace fs = std::filesystem;
using fenro::Result;

namespace {

constexpr std::size_t main_bundle_goal = 350 * 1024;

struct Asset {
  std::string key;  // "/assets/index-X.js"
  std::string raw;
  std::string brotli;
};

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fenro::err(fmt::format("cannot read {}", path.string()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fenro::err(fmt::format("cannot read {}", path.string()));
  return bytes;
}

Result<std::string> brotli_compress(const std::string& raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                             reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return fenro::err("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

// Every file below `dist` except the manifest folder, by key.
Result<std::vector<Asset>> read_assets(const fs::path& dist) {
  std::vector<Asset> assets;
  std::error_code ec;
  fs::recursive_directory_iterator it(dist, ec), end;
  if (ec) return fenro::err(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
  for (; it != end; it.increment(ec)) {
    if (ec) return fenro::err(fmt::format("cannot list {}: {}", dist.string(), ec.message()));
    if (it->is_directory() && it->path().filename() == ".vite") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    auto raw = read_file(it->path());
    if (!raw) return std::move(raw).take_error();
    auto brotli = brotli_compress(*raw);
    if (!brotli) return std::move(brotli).take_error();
    assets.push_back(
        {"/" + it->path().lexically_relative(dist).generic_string(), std::move(*raw), std::move(*brotli)});
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.key < b.key; });
  return assets;
}

// The keys of the five scripts in hash-list order, from the manifest.
Result<std::vector<std::string>> script_keys(const fs::path& dist) {
  auto text = read_file(dist / ".vite" / "manifest.json");
  if (!text) return fenro::err(text.error() + " (the Vite build must write its manifest)");
  auto manifest = fenro::json::parse(*text);
  if (!manifest) return fenro::err("manifest.json: " + manifest.error());
  if (!manifest->is_object()) return fenro::err("manifest.json is not an object");

  std::map<std::string, std::string> file_by_role;
  for (const auto& [source, chunk] : manifest->as_object()) {
    const auto* file = chunk.find("file");
    const auto* name = chunk.find("name");
    if (!file || !file->is_string() || !name || !name->is_string()) continue;
    const auto* entry = chunk.find("isEntry");
    bool is_entry = entry && entry->is_bool() && entry->as_bool();
    std::string role = source == "index.html" && is_entry ? "main" : name->as_string();
    file_by_role[role] = "/" + file->as_string();
  }
  std::vector<std::string> keys;
  for (const char* role : {"core", "dialog", "opener", "main", "window"}) {
    auto found = file_by_role.find(role);
    if (found == file_by_role.end()) {
      return fenro::err(fmt::format("the Vite manifest names no \"{}\" script", role));
    }
    keys.push_back(found->second);
  }
  return keys;
}

// A C++ string literal of any bytes: octal escapes are never extended by the
// character that follows them, so each byte stands alone.
void write_literal(std::ostream& out, std::string_view bytes) {
  constexpr std::size_t per_line = 40;
  out << '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % per_line == 0) out << "\"\n    \"";
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
    } else {
      out << '\\' << static_cast<char>('0' + (c >> 6)) << static_cast<char>('0' + ((c >> 3) & 7))
          << static_cast<char>('0' + (c & 7));
    }
  }
  out << '"';
}

std::string generate_source(const std::vector<Asset>& assets, const std::vector<std::string>& hashes) {
  std::ostringstream out;
  out << "// Generated from the web interface's build output by fenro_embed_assets; do not edit.\n"
         "#include \"config/asset_table.h\"\n\n"
         "namespace fenro {\nnamespace {\n\n"
         "using namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "// " << assets[i].key << ": " << assets[i].raw.size() << " bytes\n";
    out << "constexpr std::string_view asset_" << i << " =\n    ";
    write_literal(out, assets[i].brotli);
    out << "sv;\n\n";
  }
  out << "constexpr AssetEntry assets[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {";
    write_literal(out, assets[i].key);
    out << "sv, asset_" << i << "},\n";
  }
  out << "};\n\nconstexpr std::string_view script_hashes[] = {\n";
  for (const std::string& hash : hashes) out << "    \"" << hash << "\"sv,\n";
  out << "};\n\n}  // namespace\n\n"
         "AssetTable embedded_asset_table() { return AssetTable{assets, script_hashes}; }\n\n"
         "}  // namespace fenro\n";
  return out.str();
}

Result<void> write_if_changed(const fs::path& path, const std::string& content) {
  if (auto old = read_file(path); old && *old == content) return {};
  fs::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) return fenro::err(fmt::format("cannot write {}", temp.string()));
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return fenro::err(fmt::format("cannot write {}", path.string()));
  }
  return {};
}

const Asset* find_asset(const std::vector<Asset>& assets, const std::string& key) {
  auto it = std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.key == key; });
  return it == assets.end() ? nullptr : &*it;
}

int fail(const std::string& message) {
  fmt::print(stderr, "fenro_embed_assets: {}\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: fenro_embed_assets <dist folder> <output .cpp>");
  fs::path dist = argv[1];
  fs::path output = argv[2];

  auto assets = read_assets(dist);
  if (!assets) return fail(assets.error());
  if (!find_asset(*assets, "/index.html")) return fail(fmt::format("{} has no index.html", dist.string()));
  auto keys = script_keys(dist);
  if (!keys) return fail(keys.error());

  std::vector<std::string> hashes;
  for (const std::string& key : *keys) {
    const Asset* script = find_asset(*assets, key);
    if (!script) return fail(fmt::format("the manifest's script {} is not in {}", key, dist.string()));
    hashes.push_back(fenro::csp_sha256_source(script->raw));
  }

  if (auto written = write_if_changed(output, generate_source(*assets, hashes)); !written) {
    return fail(written.error());
  }

  const Asset* main_bundle = find_asset(*assets, (*keys)[3]);
  std::size_t raw_total = 0;
  std::size_t brotli_total = 0;
  for (const Asset& asset : *assets) {
    raw_total += asset.raw.size();
    brotli_total += asset.brotli.size();
  }
  fmt::print(
      "embedded page: {} files, {} bytes ({} compressed); main bundle {}: {} bytes raw, {} compressed{}\n",
      assets->size(), raw_total, brotli_total, main_bundle->key, main_bundle->raw.size(),
      main_bundle->brotli.size(),
      main_bundle->raw.size() > main_bundle_goal ? " -- above the 350 KB goal" : "");
  return 0;
}
