/*
 * Spreads one batch over the calling thread and its helpers through a shared atomic counter, which
 * hands each index to one thread.
 */
#include "src/platform/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace fenro {

void for_each_index(std::size_t count, std::size_t max_threads, std::size_t per_thread,
                    const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  // Rounds up: 40 indices at 16 per thread give 3, meaning two helpers plus the caller.
  const std::size_t wanted =
      std::min(max_threads, (count + per_thread - 1) / std::max<std::size_t>(per_thread, 1));
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (const std::system_error&) {
      break;
    }
  }
  run();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace fenro
