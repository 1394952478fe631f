#include "host_events.h"

void DeliverEvents(Machine& machine, std::vector<HostEvent>& queue) {
  size_t used = 0;
  while (used < queue.size()) {
    const HostEvent& event = queue[used++];
    if (event.kind == HostEvent::kKey) {
      machine.PushKey(event.key_word);
    } else {
      machine.SetMouseButton(event.button, event.down);
      break;
    }
  }
  queue.erase(queue.begin(), queue.begin() + static_cast<long>(used));
}
