// Internal: the event's JSON object, shared by the event and message codecs.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "vesk_relay/relay_event.h"

namespace vesk::relay {

nlohmann::json eventObject(const Event& event);
std::optional<Event> eventFromObject(const nlohmann::json& value);

}  // namespace vesk::relay
