// The one summary of the link that every screen draws: its kind, whether a
// ready state is only held through its grace time, when it turns by itself,
// and its one-line and spoken texts in the current language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/send/tor_status.h"
#include "app/state/link_view.h"

namespace zenfa {

struct LinkFacts {
    std::string sendMode;  // "private", "balanced" or the retired "fast"
    std::int64_t now = 0;
    bool online = true;
    TorState torStatus = TorState::off;  // as shown
    std::int64_t percent = 0;
    bool torReady = false;  // route usable and Tor up
    bool torWasUp = false;  // ready once since the program started
    bool startCaught = true;
    std::optional<std::int64_t> relaysDownSince, torStartedAt, lastTorReadyAt;
};

// A connecting phase of 30 s, then the bootstrap percent shows.
inline constexpr std::int64_t kConnectingMs = 30'000;
// Relays silent this long in the balanced mode read as not answering.
inline constexpr std::int64_t kRelayGraceMs = 20'000;

LinkView linkViewOf(const LinkFacts& facts);

}  // namespace zenfa
