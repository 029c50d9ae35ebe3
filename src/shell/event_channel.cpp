/*
 * Turns an event into a page message numbered from the shared atomic counter and posts it; a
 * refused event still uses up its number.
 */
#include "src/shell/event_channel.h"

#include "src/shell/bridge_message.h"

namespace fenro {

Status EventChannel::emit(std::string_view event, std::string_view payload_json) {
  return queue.post(PageMessage{event_detail(event, next_id++, payload_json), {}});
}

}  // namespace fenro
