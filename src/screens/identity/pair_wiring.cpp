#include "screens/identity/pair_wiring.h"

#include "app/contacts/pair_code_runs.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/wiring/app_state_upkeep.h"

namespace zenfa {

PairCodePanel::Sources pairSourcesOf(AppState& state, std::function<std::optional<std::string>()> torLine) {
    PairCodePanel::Sources sources;
    sources.codes = &PairCodes::heldBy(state);
    sources.box = [&state] { return state.session().pairBox(); };
    sources.ports.hooks = [&state] { return state.upkeep().pairHooks(); };
    sources.ports.torWaitLine = std::move(torLine);
    return sources;
}

}  // namespace zenfa
