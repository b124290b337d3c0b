// The NIP-01 messages between a client and a relay: reading what a relay
// sends (anything malformed reads as nothing) and writing what a client sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_relay/relay_event.h"

namespace vesk::relay {

// The longest relay message read at all; longer ones are dropped unread.
inline constexpr std::size_t kMaxRelayMessage = 1 << 20;

struct RelayMessage {
    enum class Kind { Event, Ok, Eose, Closed, Notice, Auth };
    Kind kind = Kind::Notice;
    std::string subscription;  // Event, Eose, Closed
    Event event;               // Event
    std::string eventId;       // Ok
    bool accepted = false;     // Ok
    std::string text;          // Ok, Closed, Notice: the relay's words; Auth: the challenge
};

std::optional<RelayMessage> parseRelayMessage(std::string_view text);

struct Filter {
    std::vector<int> kinds;
    std::vector<std::string> pTags;
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    std::optional<int> limit;
};

std::string eventMessage(const Event& event);
std::string reqMessage(const std::string& subscription, const std::vector<Filter>& filters);
std::string closeMessage(const std::string& subscription);

}  // namespace vesk::relay
