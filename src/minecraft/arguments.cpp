/*
 * Fills a version document's argument templates with the values of one launch and returns the JVM
 * and game argument lists. Each builder makes its placeholder map first, then walks the templates
 * in document order and passes the texts it keeps through substitute_placeholders. The two sides
 * pick conditional entries differently: the JVM side wants a rule that names the system, while the
 * game side drops an entry that names a feature.
 */
#include "src/minecraft/arguments.h"

#include <fmt/format.h>

#include "model/utf8.h"
#include "src/minecraft/utf8_text.h"

namespace fenro {
namespace {

// A template value: one text, or a list whose text elements count (others are skipped).
void append_value(const json::Value* value, const PlaceholderMap& map, std::vector<std::string>& out) {
  // An entry without a "value" member arrives as null and adds nothing, as does a number or an
  // object.
  if (value == nullptr) return;
  if (value->is_string()) {
    out.push_back(substitute_placeholders(value->as_string(), map));
  } else if (value->is_array()) {
    for (const json::Value& element : value->as_array()) {
      if (element.is_string()) out.push_back(substitute_placeholders(element.as_string(), map));
    }
  }
}

// The mere presence of "features" in one rule counts; its content and the rule's action are not
// read. Rules that are missing or not a list give false, which keeps the entry.
bool names_a_feature(const json::Value& entry) {
  const json::Value* rules = entry.find("rules");
  if (rules == nullptr || !rules->is_array()) return false;
  for (const json::Value& rule : rules->as_array()) {
    if (rule.find("features") != nullptr) return true;
  }
  return false;
}

}  // namespace

std::string substitute_placeholders(std::string_view template_text, const PlaceholderMap& values) {
  std::string out;
  out.reserve(template_text.size());
  std::size_t i = 0;
  while (i < template_text.size()) {
    const std::size_t mark = template_text.find("${", i);
    if (mark == std::string_view::npos) {
      out.append(template_text.substr(i));
      break;
    }
    out.append(template_text.substr(i, mark - i));
    const std::size_t close = template_text.find('}', mark + 2);
    if (close != std::string_view::npos) {
      // close is at least mark + 2, so the length cannot go below zero; "${}" looks up an empty
      // name.
      const auto it = values.find(template_text.substr(mark + 2, close - mark - 2));
      if (it != values.end()) {
        out += it->second;
        i = close + 1;
        continue;
      }
    }
    // Not a known name: keep the "$" and look for a mark further on (one may
    // start inside this one, as in "${${name}}").
    out += '$';
    // Moving one byte on, not past the '}', lets "${${name}}" reach its inner mark: the first try
    // looks up "${name" and fails, the second finds "name", giving "${Steve}" for Steve.
    i = mark + 1;
  }
  return out;
}

std::string dashed_uuid(std::string_view uuid) {
  std::string plain;
  for (const char c : uuid) {
    if (c != '-') plain += c;
  }
  // UTF-8 continuation bytes look like 10xxxxxx, so characters are counted, not bytes, and no dash
  // lands inside a multi-byte character.
  const auto starts_char = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  std::size_t chars = 0;
  for (const char c : plain) chars += starts_char(c) ? 1 : 0;
  // The count is the sole test; whether the characters are hex digits is not checked.
  if (chars != 32) return std::string(uuid);
  std::string out;
  std::size_t seen = 0;
  for (const char c : plain) {
    if (starts_char(c)) {
      // seen counts the characters already written, so the dashes go in front of the 9th, 13th,
      // 17th and 21st.
      if (seen == 8 || seen == 12 || seen == 16 || seen == 20) out += '-';
      ++seen;
    }
    out += c;
  }
  return out;
}

// Unlike dashed_uuid this has no length check: "0123-4567" becomes "01234567".
std::string session_text(const LaunchOptions& options) {
  std::string plain_uuid;
  for (const char c : options.uuid) {
    if (c != '-') plain_uuid += c;
  }
  return fmt::format("token:{}:{}", options.access_token, plain_uuid);
}

PlaceholderMap jvm_placeholders(const LaunchOptions& options, std::string_view classpath) {
  return {
      {"natives_directory", path_text(options.natives_dir)},
      {"launcher_name", std::string(kLauncherName)},
      {"launcher_version", std::string(kLauncherVersion)},
      {"classpath", std::string(classpath)},
  };
}

PlaceholderMap game_placeholders(const VersionJson& version, const LaunchOptions& options) {
  return {
      {"auth_player_name", options.username},
      {"version_name", options.version_name},
      {"game_directory", path_text(options.game_dir)},
      {"assets_root", path_text(options.assets_dir)},
      {"assets_index_name", options.asset_index},
      {"auth_uuid", dashed_uuid(options.uuid)},
      {"auth_access_token", options.access_token},
      {"auth_xuid", options.xuid},
      {"clientid", options.client_id},
      {"user_type", "msa"},
      {"version_type", version.type},
      {"resolution_width", std::to_string(options.resolution_width)},
      {"resolution_height", std::to_string(options.resolution_height)},
      // Versions of the older single-text form pass this to the game, whose
      // JSON reader stops at start-up on anything but an object.
      {"user_properties", "{}"},
      // Versions before 1.7 sign in with one session text and read their
      // assets by name from a folder of their own.
      {"auth_session", session_text(options)},
      {"game_assets", path_text(options.game_assets.empty() ? options.assets_dir : options.game_assets)},
  };
}

bool jvm_entry_allowed(const json::Value& entry, std::string_view os_name) {
  if (!entry.is_object() || entry.as_object().empty()) return false;
  const json::Value* rules = entry.find("rules");
  if (rules == nullptr || !rules->is_array()) return false;
  bool allowed = false;
  for (const json::Value& rule : rules->as_array()) {
    const json::Value* os = rule.find("os");
    const json::Value* name = os == nullptr ? nullptr : os->find("name");
    if (name == nullptr || !name->is_string() || name->as_string() != os_name) continue;
    const json::Value* action = rule.find("action");
    // A later rule for the same system overwrites the answer, so allow followed by disallow gives
    // false. A missing action, or one not spelled exactly "allow", also sets it to false.
    allowed = action != nullptr && action->is_string() && action->as_string() == "allow";
  }
  return allowed;
}

std::vector<std::string> build_jvm_arguments(const VersionJson& version, const LaunchOptions& options,
                                             std::string_view classpath, std::string_view os_name) {
  const PlaceholderMap map = jvm_placeholders(options, classpath);
  std::vector<std::string> args;
  args.push_back(fmt::format("-Xmx{}m", options.memory_mb));
  // Whole-number halving: 4097 gives 2048 and 1 gives 0.
  args.push_back(fmt::format("-Xms{}m", options.memory_mb / 2));
  args.push_back(fmt::format("-Djava.library.path={}", path_text(options.natives_dir)));

  if (version.arguments && version.arguments->jvm) {
    for (const json::Value& entry : *version.arguments->jvm) {
      if (entry.is_string()) {
        std::string arg = substitute_placeholders(entry.as_string(), map);
        // The three flags above stand for the version's own memory and library-path settings.
        if (arg.starts_with("-Xmx") || arg.starts_with("-Xms")) continue;
        if (arg.find("java.library.path") != std::string::npos) continue;
        args.push_back(std::move(arg));
      } else if (entry.is_object() && jvm_entry_allowed(entry, os_name)) {
        append_value(entry.find("value"), map, args);
      }
    }
  }

  // The profile's arguments go in as they are, with no placeholders filled and no flags filtered,
  // so a "-Xmx8G" here follows the generated -Xmx.
  args.insert(args.end(), options.jvm_args.begin(), options.jvm_args.end());
  // Added whatever the templates held: a version that lists "-cp" itself gets it twice, and one
  // without JVM templates gets it from here.
  args.emplace_back("-cp");
  args.emplace_back(classpath);
  return args;
}

std::vector<std::string> build_game_arguments(const VersionJson& version, const LaunchOptions& options) {
  const PlaceholderMap map = game_placeholders(version, options);
  std::vector<std::string> args;
  if (version.arguments) {
    // The presence of "arguments" settles the form; without a game list the result is empty and
    // minecraft_arguments is not consulted.
    if (!version.arguments->game) return args;
    for (const json::Value& entry : *version.arguments->game) {
      if (entry.is_string()) {
        args.push_back(substitute_placeholders(entry.as_string(), map));
      } else if (entry.is_object() && !entry.as_object().empty() && !names_a_feature(entry)) {
        append_value(entry.find("value"), map, args);
      }
    }
    return args;
  }
  if (version.minecraft_arguments) {
    // Splitting comes before substitution, so a player name or folder with a space in it stays one
    // argument.
    for (const std::string& piece : split_unicode_whitespace(*version.minecraft_arguments)) {
      args.push_back(substitute_placeholders(piece, map));
    }
  }
  return args;
}

}  // namespace fenro
