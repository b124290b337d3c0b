// The pair-code views over the running program: the runs kept in the state,
// the container whose code is shown, and the open identity's pairing hooks.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screens/identity/pair_views.h"

namespace zenfa {

class AppState;

// `torLine` gives the Tor waiting line shown when the relays cannot be
// reached; unset: none.
PairCodePanel::Sources pairSourcesOf(AppState& state, std::function<std::optional<std::string>()> torLine = {});

}  // namespace zenfa
