// The hidden-chat vault of the running program: the router over the everyday
// database, the vault's work order with its hooks into the data view, and
// the vault host handed to the PIN-session switch. A move or a vault that
// goes rebuilds the current `Session`, so every reader takes the new view.
#pragma once

#include <memory>

#include "app/vault/app_state_vault.h"
#include "app/vault/vault_router.h"

namespace zenfa {

class AppState;
struct BootSteps;

class VaultWiring {
public:
    explicit VaultWiring(AppState& state);
    ~VaultWiring();
    VaultWiring(const VaultWiring&) = delete;
    VaultWiring& operator=(const VaultWiring&) = delete;

    vault::VaultRouter& router() { return *router_; }
    vault::AppStateVault& work() { return *work_; }

    // The router's load, the repair of cut-short moves and the sealed inbox's drain.
    void fill(BootSteps& steps);

private:
    vault::VaultWorkHooks workHooks();
    void joinSession();

    AppState& state_;
    std::unique_ptr<vault::VaultRouter> router_;
    std::unique_ptr<vault::AppStateVault> work_;
};

}  // namespace zenfa
