// The identity regeneration of the running program: the lifecycle's hooks
// filled from the application state (engine, everyday database, Signal
// layer, first-contact address and own invites), and its offer to the
// first run.
#pragma once

#include "app/contacts/identity_life.h"

namespace zenfa {

class AppState;

// Every hook of a regeneration over `state`; the new id and main keys
// replace the old ones in the database and in the state, the old keys wiped.
IdentityHooks identityHooksFor(AppState& state);

// Sets `identityRegeneration()` to a single-flight regeneration with `hooks`;
// `withdrawIdentityRegeneration` takes it away again.
void offerIdentityRegeneration(IdentityHooks hooks);
void withdrawIdentityRegeneration();

}  // namespace zenfa
