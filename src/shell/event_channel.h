#pragma once
// The page's event channel: numbered events into the page queue, from any thread.  Outlives the
// window: the back end may still emit after it has closed (and is told so).

#include <atomic>
#include <cstdint>
#include <string_view>

#include "model/result.h"
#include "src/shell/page_queue.h"

namespace fenro {

struct EventChannel {
  explicit EventChannel(PageQueue::DeliverEvents deliver) : queue(std::move(deliver)) {}
  PageQueue queue;
  std::atomic<std::uint64_t> next_id{1};
  // "the window is closed" once the queue has closed.
  Status emit(std::string_view event, std::string_view payload_json);
};

// Automation mode only: the page emitting kEventBurstSeam with a count n makes a worker thread
// send n events kEventBurstEvent (payloads 1..n) through the back end's event channel.
inline constexpr std::string_view kEventBurstSeam = "fenro-test:burst";
inline constexpr std::string_view kEventBurstEvent = "fenro-test:burst-event";

}  // namespace fenro
