#pragma once
// The table of resources the page holds open through plugin operations, keyed by the id the page
// gets back. One mutex guards the table; each resource guards its own contents.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "model/result.h"
#include "src/shell/plugins.h"

namespace fenro {

// Base of everything the table holds; `kind` names it in errors ("an open file").
class PluginResource {
 public:
  virtual ~PluginResource() = default;
};

class PluginState {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<PluginResource> resource);

  // The resource of kind T under `rid`; "resource {} not found" or "resource {} is not {kind}".
  template <class T>
  Result<std::shared_ptr<T>> get(Rid rid, std::string_view kind) const {
    std::shared_ptr<PluginResource> found = find(rid);
    if (!found) return err(fmt::format("resource {} not found", rid));
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) return err(fmt::format("resource {} is not {}", rid, kind));
    return typed;
  }

  // The first resource of kind T for which `match` holds, with its id.
  template <class T, class Match>
  std::pair<Rid, std::shared_ptr<T>> find_if(Match match) const {
    std::lock_guard lock(mutex_);
    for (const auto& [rid, resource] : resources_) {
      auto typed = std::dynamic_pointer_cast<T>(resource);
      if (typed && match(*typed)) return {rid, typed};
    }
    return {0, nullptr};
  }

  // Drops the resource (its handles close once no operation still uses it).
  Status close(Rid rid);

  // Listeners of application events: (event, channel id).
  void add_listener(std::string event, std::uint64_t channel);
  bool remove_listener(const std::string& event, std::uint64_t channel);

  // Serialises whole operations that must not interleave (loading a store file once).
  std::mutex& open_mutex() { return open_mutex_; }

 private:
  std::shared_ptr<PluginResource> find(Rid rid) const;

  mutable std::mutex mutex_;
  std::map<Rid, std::shared_ptr<PluginResource>> resources_;
  Rid next_ = 1;
  std::set<std::pair<std::string, std::uint64_t>> listeners_;
  std::mutex open_mutex_;
};

}  // namespace fenro
