// The engine's side of file drops: offering a file to a drop host, fetching
// one, telling the host a recipient has it, taking a drop back, and the
// progress and cancel of running transfers.
//
// Every call takes and answers the texts of the engine's file exports. Sends
// and fetches block on the calling worker; `progress` and `cancel` answer at
// once from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vesk::files {

// How a drop host is reached now: through tor's SOCKS port when `tor` is
// set (a port of 0 means tor is not up yet), else straight.
struct Route {
  bool tor = true;
  int socksPort = 0;
};

// Where the route comes from (the engine's send mode and tor). Until one is
// given, every host needs tor and none is up.
void routeFrom(std::function<Route()> route);

// The hosts by label: a JSON object such as {"f1": "https://host:port"}, or
// a single address taken for "f1". An empty text forgets them all. An
// https host is reached over TLS, its certificate checked against the
// system's trust store and its name; a plain http host only when it is an
// onion address (through tor) or this machine, else the calls answer
// "error: net" without connecting.
std::string setHosts(std::string_view text);

std::string send(std::string_view job);
std::string fetch(std::string_view job);
std::string got(std::string_view host, std::string_view id, std::string_view token);
std::string takeBack(std::string_view job);
std::string values(std::string_view job);
// "<done> <total>" or "<done> <total> 1" while the file is being prepared;
// "" when no transfer runs under the key.
std::string progress(std::string_view key);
void cancel(std::string_view key);

}  // namespace vesk::files
