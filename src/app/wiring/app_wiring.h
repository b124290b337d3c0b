// The joins of the running program: what the boot of the application state
// runs besides its own steps. The vault router and its work, the send drain,
// the receive side, the route, the host's services and the contact upkeep are
// made here and handed to the boot as its steps, once, before the boot is
// asked for.
// Once a wipe has begun the state's ticks stand still.
#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

#include "app/wiring/host_services.h"

namespace zenfa {

class AppState;
class VaultWiring;

class AppWiring {
public:
    AppWiring(AppState& state, HostServices host);
    ~AppWiring();
    AppWiring(const AppWiring&) = delete;
    AppWiring& operator=(const AppWiring&) = delete;

    VaultWiring& vault() { return *vault_; }

private:
    AppState& state_;
    std::unique_ptr<VaultWiring> vault_;
};

// Fills the boot steps of `state` with the program's own and keeps the
// wiring for the state's life; answers it.
AppWiring& productionBootSteps(AppState& state, HostServices host = {});

// How the own identity is made afresh (the first run's "Try another"): the
// identity's upkeep sets it once it is joined; while unset the first run
// does not offer it.
std::function<QCoro::Task<void>()>& identityRegeneration();

}  // namespace zenfa
