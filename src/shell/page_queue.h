#pragma once
// Everything bound for the page (call answers, events) passes through one mutex-protected
// queue: any thread posts, one idle source of the main context drains it on the main thread,
// in posting order.  Events that follow one another are handed over as one batch, so a burst
// of thousands costs one script run instead of thousands.

#include <glib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/result.h"

namespace fenro {

struct PageMessage {
  std::string event_detail;    // an event's text (see bridge_message.h), when `task` is empty
  std::function<void()> task;  // else: work for the main thread (e.g. answering one call)
};

class PageQueue {
 public:
  // `deliver_events` gets each run of consecutive event texts; tasks run by themselves.
  // Both run on the thread that iterates `context` (null: the default main context).
  using DeliverEvents = std::function<void(const std::vector<std::string>& details)>;
  explicit PageQueue(DeliverEvents deliver_events, GMainContext* context = nullptr);
  ~PageQueue();
  PageQueue(const PageQueue&) = delete;
  PageQueue& operator=(const PageQueue&) = delete;

  // Safe from any thread.  After close(): "the window is closed", and nothing is queued.
  Status post(PageMessage message);

  // Drops what is queued and refuses everything posted later.  Call on the main thread.
  void close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fenro
