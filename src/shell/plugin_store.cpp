// The store plugin: key-value stores kept in JSON files under the application data folder.

#include <filesystem>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "src/platform/atomic_file.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

class Store : public PluginResource {
 public:
  Store(fs::path file, std::string given, json::Object defaults)
      : file_(std::move(file)), given_(std::move(given)), defaults_(std::move(defaults)) {}

  const fs::path& file() const { return file_; }
  const std::string& given() const { return given_; }
  const json::Object& defaults() const { return defaults_; }
  std::mutex& mutex() { return mutex_; }
  json::Object& values() { return values_; }  // under mutex()

 private:
  fs::path file_;
  std::string given_;
  json::Object defaults_;
  std::mutex mutex_;
  json::Object values_;
};

constexpr std::string_view kStoreKind = "a store";

// The file's object, the defaults when there is no file, or why it cannot be read.
Result<json::Object> read_store_file(const Store& store) {
  std::error_code ec;
  if (!fs::exists(store.file(), ec) && !ec) return store.defaults();
  auto text = read_file(store.file());
  if (!text) return std::move(text).take_error();
  auto value = json::parse(*text);
  if (!value) return std::move(value).take_error();
  if (!value->is_object()) return err("the file does not hold a JSON object");
  return value->as_object();
}

// The store file for the page's path: relative paths lie under the application data folder.
Result<fs::path> store_file(const PluginEnv& env, const std::string& given) {
  fs::path path(given);
  if (given.empty()) return err(fmt::format("forbidden path: {}", given));
  if (path.is_relative()) path = env.app_data_dir / path;
  auto scoped = scoped_path(env, path.string());
  if (!scoped) return err(fmt::format("forbidden path: {}", given));
  return scoped;
}

Result<std::string> load_op(const PluginEnv& env, const PluginCall& call, bool only_existing) {
  auto given = read_arg<std::string>(call, "path");
  if (!given) return std::move(given).take_error();
  auto file = store_file(env, *given);
  if (!file) return std::move(file).take_error();
  std::lock_guard open(env.state->open_mutex());
  auto [rid, loaded] = env.state->find_if<Store>([&](const Store& s) { return s.file() == *file; });
  if (loaded) return answer_value(std::uint64_t{rid});
  if (only_existing) return answer_value(nullptr);

  json::Object defaults;
  if (const json::Value* options = arg_member(call, "options"); options && options->is_object()) {
    if (const json::Value* given_defaults = options->find("defaults"); given_defaults && !given_defaults->is_null()) {
      if (!given_defaults->is_object()) return invalid_args(call.name, "options.defaults", "expected an object");
      defaults = given_defaults->as_object();
    }
  }
  auto store = std::make_shared<Store>(*file, *given, std::move(defaults));
  auto values = read_store_file(*store);
  if (!values) return err(fmt::format("failed to load store {}: {}", *given, values.error()));
  store->values() = std::move(*values);
  return answer_value(std::uint64_t{env.state->add(std::move(store))});
}

Result<std::string> save(Store& store) {
  std::error_code ec;
  fs::create_directories(store.file().parent_path(), ec);
  Status written = write_file_atomic(store.file(), json::to_pretty(json::Value(store.values())));
  if (!written) return err(fmt::format("failed to save store {}: {}", store.given(), written.error()));
  return answer_value(nullptr);
}

Result<std::string> reload(Store& store) {
  auto values = read_store_file(store);
  if (!values) return err(fmt::format("failed to load store {}: {}", store.given(), values.error()));
  store.values() = std::move(*values);
  return answer_value(nullptr);
}

Result<std::string> key_op(Store& store, const PluginCall& call, std::string_view op) {
  auto key = read_arg<std::string>(call, "key");
  if (!key) return std::move(key).take_error();
  json::Object& values = store.values();
  auto it = values.find(*key);
  if (op == "get") {
    if (it == values.end()) return answer_value(json::Array{nullptr, false});
    return answer_value(json::Array{it->second, true});
  }
  if (op == "has") return answer_value(it != values.end());
  if (op == "delete") {
    bool existed = it != values.end();
    if (existed) values.erase(it);
    return answer_value(existed);
  }
  auto value = read_arg<json::Value>(call, "value");  // set
  if (!value) return std::move(value).take_error();
  values[*key] = std::move(*value);
  return answer_value(nullptr);
}

Result<std::string> listing_op(const json::Object& values, std::string_view op) {
  if (op == "length") return answer_value(std::uint64_t{values.size()});
  json::Array list;
  for (const auto& [key, value] : values) {
    if (op == "keys") list.emplace_back(key);
    if (op == "values") list.push_back(value);
    if (op == "entries") list.emplace_back(json::Array{key, value});
  }
  return answer_value(list);
}

}  // namespace

Result<std::string> run_store_operation(const PluginEnv& env, const PluginCall& call, std::string_view op) {
  if (op == "load") return load_op(env, call, false);
  if (op == "get_store") return load_op(env, call, true);
  bool known = op == "get" || op == "set" || op == "has" || op == "delete" || op == "clear" || op == "reset" ||
               op == "keys" || op == "values" || op == "entries" || op == "length" || op == "save" ||
               op == "reload";
  if (!known) return err(not_found_text(op));

  auto rid = read_rid(call);
  if (!rid) return std::move(rid).take_error();
  auto store = env.state->get<Store>(*rid, kStoreKind);
  if (!store) return std::move(store).take_error();
  std::lock_guard lock((*store)->mutex());
  if (op == "get" || op == "set" || op == "has" || op == "delete") return key_op(**store, call, op);
  if (op == "clear") {
    (*store)->values().clear();
    return answer_value(nullptr);
  }
  if (op == "reset") {
    (*store)->values() = (*store)->defaults();
    return answer_value(nullptr);
  }
  if (op == "save") return save(**store);
  if (op == "reload") return reload(**store);
  return listing_op((*store)->values(), op);
}

}  // namespace fenro
