// What the link to Tor and the relays looks like now, as the route logic
// builds it for the views (the ring, the status texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zenfa {

enum class LinkKind { off, offline, connecting, climbing, relayWait, ready, relay, relayDown, fast };

struct LinkView {
    LinkKind kind = LinkKind::off;
    std::string torStatus;  // "starting", "bootstrapped", "publishing", "reachable", ...
    bool held = false;      // a ready state held only by a grace period
    bool starting = false;  // Tor not ready once yet in this run
    std::optional<std::int64_t> nextChangeMs;  // wall-clock ms when the view turns next
    std::string text;       // one-line status
    std::string spoken;     // screen-reader text
};

}  // namespace zenfa
