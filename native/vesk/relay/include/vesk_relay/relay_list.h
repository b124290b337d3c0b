// The relay list that the engine is started with: addresses joined by ",";
// a "|" splits it into a first tier and a backup tier.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::relay {

struct RelayEndpoint {
    std::string url;     // as given, trimmed; the relay's name in the transport state
    bool tls = false;    // wss://
    std::string host;
    std::string port;
    std::string target;  // path and query, at least "/"
    bool onion = false;  // reached only through Tor
    int tier = 0;        // 0 first, 1 backup (after "|")
};

// Entries that are not ws:// or wss:// addresses with a host are skipped, and
// so are repeats of an address already listed.
std::vector<RelayEndpoint> parseRelayList(std::string_view text);

}  // namespace vesk::relay
