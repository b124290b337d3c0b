// The pairing side joined to the running program: the receive pipeline's
// prekey frames that no session opened, and the openers at the own invites,
// go to back-pairing with the state's Signal layer, databases, vault router,
// arrivals and relay listening.
#pragma once

namespace zenfa {

class AppState;
namespace vault {
class VaultRouter;
}

// Fills the pairing ports and the receive side's back-pair hook; once per state.
void joinPairing(AppState& state, vault::VaultRouter& router);

}  // namespace zenfa
