/*
 * Collects messages from any thread under a mutex and runs them later on the thread that iterates
 * the main context. The first post into an idle queue attaches one source; posts made before it
 * runs only add to the list. The drain then takes the whole list at once and works through it
 * without the lock, so a task may itself post.
 */
#include "src/shell/page_queue.h"

#include <mutex>
#include <utility>

namespace fenro {

// Shared between the queue and any attached source, so it can outlive the queue.
struct PageQueue::State {
  std::mutex mutex;
  std::vector<PageMessage> pending;
  bool scheduled = false;
  bool closed = false;
  DeliverEvents deliver_events;
  GMainContext* context = nullptr;

  void drain() {
    std::vector<PageMessage> batch;
    {
      std::lock_guard lock(mutex);
      // Cleared under the same lock that takes the batch: a message posted after this moment
      // attaches a new source and cannot be left waiting.
      scheduled = false;
      if (closed) return;
      batch.swap(pending);
    }
    std::vector<std::string> events;
    auto flush = [&] {
      if (events.empty()) return;
      deliver_events(events);
      events.clear();
    };
    for (PageMessage& message : batch) {
      if (message.task) {
        // Events gathered so far go out before the task, which keeps the posting order: a, b,
        // task, c is delivered as [a, b], the task, then [c].
        flush();
        message.task();
      } else {
        events.push_back(std::move(message.event_detail));
      }
    }
    flush();
  }
};

PageQueue::PageQueue(DeliverEvents deliver_events, GMainContext* context)
    : state_(std::make_shared<State>()) {
  state_->deliver_events = std::move(deliver_events);
  state_->context = context;
}

PageQueue::~PageQueue() { close(); }

Status PageQueue::post(PageMessage message) {
  bool schedule = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return err("the window is closed");
    state_->pending.push_back(std::move(message));
    schedule = !state_->scheduled;
    state_->scheduled = true;
  }
  if (schedule) {
    // The source owns a reference to the state, so a drain after close() finds it closed.
    auto* held = new std::shared_ptr<State>(state_);
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority; this raises it to that of ordinary events.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::shared_ptr<State>*>(data))->drain();
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
    g_source_attach(source, state_->context);
    // The context keeps its own reference, so this one can go.
    g_source_unref(source);
  }
  return {};
}

void PageQueue::close() {
  // Declared before the lock and so destroyed after it is released: whatever the dropped tasks own
  // is freed without the mutex held.
  std::vector<PageMessage> dropped;
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  dropped.swap(state_->pending);
}

}  // namespace fenro
