#pragma once

namespace robo::sim {

class SimBroker;

// Answers every request channel of the client with a well-formed canned
// reply, echoing "request_id" with its JSON type; subscriptions are
// remembered and answered with one stream frame at once. One handler per
// message key, so a market can replace single ones later. Refusing, silence
// and malformed answers come from the broker's scenario switches.
void register_channel_handlers(SimBroker& broker);

} // namespace robo::sim
