/*
 * Runs one piece of work on a new pthread with a chosen stack size, which std::thread cannot set,
 * and joins it before returning.
 */
#include "src/shell/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace fenro {

namespace {

void* run_work(void* data) {
  // Cut to 15 characters because pthread_setname_np rejects a longer name outright and would leave
  // the thread unnamed.
  pthread_setname_np(pthread_self(), std::string(kContextThreadName.substr(0, 15)).c_str());
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

Status run_on_context_thread(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  // Passing the address of `work` is enough, since the join below keeps the caller's object alive.
  if (!failed)
    failed = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (failed) return err("unable to create thread with 8MiB stack: " + std::string(std::strerror(failed)));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace fenro
