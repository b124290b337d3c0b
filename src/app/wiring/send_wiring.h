// The send pipeline of the running program: the outbox reads and writes the
// databases of the current `Session` (taken at each use, so a PIN-session
// switch or a vault move is followed at once), hidden chats whose vault is
// shut answer through the vault router, and the boot starts the drain and
// the route's send mode, status intake and health samples.
#pragma once

namespace zenfa {

class AppState;
class VaultWiring;
struct BootSteps;

void wireSend(AppState& state, VaultWiring& vault, BootSteps& steps);

}  // namespace zenfa
