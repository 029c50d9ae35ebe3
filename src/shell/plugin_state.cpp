/*
 * Keeps what plugins hold between calls: resources under numeric ids, and event listeners as pairs
 * of event and channel. One mutex guards both, and each method below that touches them takes it
 * for its whole body. A resource is added, then found by its id until it is closed; whoever got it
 * from a lookup keeps it alive through the shared pointer.
 */
#include "src/shell/plugin_state.h"

namespace fenro {

std::shared_ptr<PluginState> make_plugin_state() { return std::make_shared<PluginState>(); }

PluginState::Rid PluginState::add(std::shared_ptr<PluginResource> resource) {
  std::lock_guard lock(mutex_);
  // Ids come from a counter that closing does not wind back, so a closed id is not handed to the
  // next resource.
  Rid rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<PluginResource> PluginState::find(Rid rid) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(rid);
  return it == resources_.end() ? nullptr : it->second;
}

Status PluginState::close(Rid rid) {
  // Must be declared before the lock: locals are destroyed in reverse order, so the mutex is
  // released first and a resource's destructor does not run while it is held.
  std::shared_ptr<PluginResource> dropped;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = resources_.find(rid);
  if (it == resources_.end()) return err(fmt::format("resource {} not found", rid));
  dropped = std::move(it->second);
  resources_.erase(it);
  return {};
}

void PluginState::add_listener(std::string event, std::uint64_t channel) {
  std::lock_guard lock(mutex_);
  listeners_.emplace(std::move(event), channel);
}

bool PluginState::remove_listener(const std::string& event, std::uint64_t channel) {
  std::lock_guard lock(mutex_);
  return listeners_.erase({event, channel}) > 0;
}

}  // namespace fenro
