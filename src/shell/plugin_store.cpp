// The store plugin: key-value stores kept in JSON files under the application data folder.

#include <fcntl.h>
#include <fmt/format.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

#include "model/result_macros.h"
#include "src/platform/atomic_file.h"
#include "src/platform/io_error.h"
#include "src/platform/regular_file.h"
#include "src/platform/scoped_fd.h"
#include "src/shell/plugin_file_open.h"
#include "src/shell/plugin_fs_scope.h"
#include "src/shell/plugin_operations.h"
#include "src/shell/plugin_state.h"

namespace fenro {
namespace {

namespace fs = std::filesystem;

class Store : public PluginResource {
 public:
  Store(fs::path file, std::string absolute, std::string given, json::Object defaults)
      : file_(std::move(file)),
        absolute_(std::move(absolute)),
        given_(std::move(given)),
        defaults_(std::move(defaults)) {}

  // Where the file was when the store was loaded (one file is one store).
  const fs::path& file() const { return file_; }
  // The page's path made absolute: checked against the scope again at every read and save.
  const std::string& absolute() const { return absolute_; }
  const std::string& given() const { return given_; }
  const json::Object& defaults() const { return defaults_; }
  std::mutex& mutex() { return mutex_; }
  json::Object& values() { return values_; }  // under mutex()

 private:
  fs::path file_;
  std::string absolute_;
  std::string given_;
  json::Object defaults_;
  std::mutex mutex_;
  json::Object values_;
};

constexpr std::string_view kStoreKind = "a store";

// The page's path made absolute: relative paths lie under the application data folder.
std::string absolute_store_path(const PluginEnv& env, const std::string& given) {
  fs::path path(given);
  if (path.is_relative() && !given.empty()) path = env.app_data_dir / path;
  return path.string();
}

// The store file as the scope leads to it; "forbidden path: {}" with the page's own text.
Result<ScopedPath> store_target(const PluginEnv& env, const std::string& absolute, const std::string& given) {
  auto target = given.empty() ? Result<ScopedPath>(err("")) : resolve_in_scope(env, absolute);
  if (!target) return err(forbidden_path(given));
  return target;
}

// The file's object, the defaults when there is no file, or the page's error text.
Result<json::Object> read_store_file(const ScopedPath& target, const std::string& given,
                                     const json::Object& defaults) {
  auto failed = [&](std::string_view reason) {
    return err(fmt::format("failed to load store {}: {}", given, reason));
  };
  const PageFile file = open_page_file(target, O_RDONLY);
  if (!file.fd) {
    const int e = file.refusal.error;
    if (e == ENOENT || e == ENOTDIR) return defaults;
    if (e == ELOOP) return err(forbidden_path(given));
    return failed(regular_check_text(file.refusal));
  }
  auto text = read_page_file(file.fd.get());
  if (!text) return failed(text.error());
  auto value = json::parse(*text);
  if (!value) return failed(value.error());
  if (!value->is_object()) return failed("the file does not hold a JSON object");
  return value->as_object();
}

Result<std::string> load_op(const PluginEnv& env, const PluginCall& call, bool only_existing) {
  ASSIGN_OR_RETURN(auto given, read_arg<std::string>(call, "path"));
  const std::string absolute = absolute_store_path(env, given);
  ASSIGN_OR_RETURN(auto target, store_target(env, absolute, given));
  auto loaded_rid = [&]() -> std::optional<std::uint64_t> {
    auto [rid, loaded] = env.state->find_if<Store>([&](const Store& s) { return s.file() == target.path; });
    if (!loaded) return std::nullopt;
    return rid;
  };
  if (auto rid = loaded_rid()) return answer_value(*rid);
  if (only_existing) return answer_value(nullptr);

  json::Object defaults;
  if (const json::Value* options = arg_member(call, "options"); options && options->is_object()) {
    if (const json::Value* given_defaults = options->find("defaults");
        given_defaults && !given_defaults->is_null()) {
      if (!given_defaults->is_object())
        return invalid_args(call.name, "options.defaults", "expected an object");
      defaults = given_defaults->as_object();
    }
  }
  // Read before the lock: a slow file keeps no other load waiting.  One file is still one store:
  // a load of the same file that came first meanwhile wins.
  ASSIGN_OR_RETURN(auto values, read_store_file(target, given, defaults));
  std::lock_guard open(env.state->open_mutex());
  if (auto rid = loaded_rid()) return answer_value(*rid);
  auto store = std::make_shared<Store>(target.path, absolute, given, std::move(defaults));
  store->values() = std::move(values);
  return answer_value(std::uint64_t{env.state->add(std::move(store))});
}

Result<std::string> save(const PluginEnv& env, Store& store) {
  ASSIGN_OR_RETURN(auto target, store_target(env, store.absolute(), store.given()));
  auto failed = [&](std::string_view reason) {
    return err(fmt::format("failed to save store {}: {}", store.given(), reason));
  };
  if (int e = make_missing_folders(target)) {
    if (e == ELOOP) return err(forbidden_path(store.given()));
    return failed(io_error_text(e));
  }
  // Written into the folder the check opened, by its descriptor.
  Status written =
      write_file_atomic(path_through_descriptor(target), json::to_pretty(json::Value(store.values())));
  if (!written) return failed(written.error());
  return answer_value(nullptr);
}

Result<std::string> reload(const PluginEnv& env, Store& store) {
  ASSIGN_OR_RETURN(auto target, store_target(env, store.absolute(), store.given()));
  ASSIGN_OR_RETURN(auto values, read_store_file(target, store.given(), store.defaults()));
  store.values() = std::move(values);
  return answer_value(nullptr);
}

Result<std::string> key_op(Store& store, const PluginCall& call, std::string_view op) {
  ASSIGN_OR_RETURN(auto key, read_arg<std::string>(call, "key"));
  json::Object& values = store.values();
  auto it = values.find(key);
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
  // set
  ASSIGN_OR_RETURN(auto value, read_arg<json::Value>(call, "value"));
  values[key] = std::move(value);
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

// The operations on a loaded store: `code` runs with the store of the call's "rid" locked.
using StoreOperation = std::function<Result<std::string>(const PluginEnv&, const PluginCall&, Store&)>;

EnvOperation on_store(StoreOperation code) {
  return [code = std::move(code)](const PluginEnv& env, const PluginCall& call) -> Result<std::string> {
    ASSIGN_OR_RETURN(std::uint32_t rid, read_rid(call));
    ASSIGN_OR_RETURN(std::shared_ptr<Store> store, env.state->get<Store>(rid, kStoreKind));
    std::lock_guard lock(store->mutex());
    return code(env, call, *store);
  };
}

}  // namespace

void add_store_operations(OperationTable& table, const PluginEnv& env) {
  auto add = [&](std::string_view op, EnvOperation code) {
    add_env_operation(table, env, "store", op, std::move(code));
  };
  add("load", [](const PluginEnv& env, const PluginCall& call) { return load_op(env, call, false); });
  add("get_store", [](const PluginEnv& env, const PluginCall& call) { return load_op(env, call, true); });
  for (std::string_view op : {"get", "set", "has", "delete"}) {
    add(op, on_store([op](const PluginEnv&, const PluginCall& call, Store& store) {
          return key_op(store, call, op);
        }));
  }
  for (std::string_view op : {"keys", "values", "entries", "length"}) {
    add(op, on_store([op](const PluginEnv&, const PluginCall&, Store& store) {
          return listing_op(store.values(), op);
        }));
  }
  add("clear", on_store([](const PluginEnv&, const PluginCall&, Store& store) {
        store.values().clear();
        return answer_value(nullptr);
      }));
  add("reset", on_store([](const PluginEnv&, const PluginCall&, Store& store) {
        store.values() = store.defaults();
        return answer_value(nullptr);
      }));
  add("save",
      on_store([](const PluginEnv& env, const PluginCall&, Store& store) { return save(env, store); }));
  add("reload",
      on_store([](const PluginEnv& env, const PluginCall&, Store& store) { return reload(env, store); }));
}

}  // namespace fenro
