#pragma once
// A batch of independent pieces of work spread over a few threads for as long as it takes.

#include <cstddef>
#include <functional>

namespace fenro {

// Calls `work(i)` once for each i in [0, count), on up to `max_threads` threads at once (this thread
// is one of them), each taking the next index as it is done with one; returns when every call has
// returned.  A thread is started only for every `per_thread` indices, so a short batch runs here
// alone.  When no thread can be made, the ones there are (this one at least) do all of it.
void for_each_index(std::size_t count, std::size_t max_threads, std::size_t per_thread,
                    const std::function<void(std::size_t)>& work);

}  // namespace fenro
