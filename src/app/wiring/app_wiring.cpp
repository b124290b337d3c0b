#include "app/wiring/app_wiring.h"

#include <memory>

#include "app/contacts/identity_regen.h"
#include "app/files/drop_wiring.h"
#include "app/lock/wipe.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/send/app_state_typing.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/contact_joins.h"
#include "app/wiring/list_refresh.h"
#include "app/wiring/notice_joins.h"
#include "app/wiring/pairing_joins.h"
#include "app/wiring/receive_joins.h"
#include "app/wiring/send_wiring.h"
#include "app/wiring/session_joins.h"
#include "app/wiring/start_joins.h"
#include "app/wiring/vault_wiring.h"

namespace zenfa {

AppWiring::AppWiring(AppState& state, HostServices host)
    : state_(state), vault_(std::make_unique<VaultWiring>(state)) {
    BootSteps& steps = state.boot().steps();
    vault_->fill(steps);
    wireSend(state, *vault_, steps);
    wireReceive(state, *vault_, steps);
    wireNotices(state, host);
    wireHost(state, std::move(host), steps);
    joinSessionToLock(state);
    wireLists(state, steps);
    wireStart(state, steps);
    wireFileDrops(state, steps);
    state.upkeep().join(vault_->router());
    state.contactJoins().join(vault_->router());
    joinPairing(state, vault_->router());
    AppState* s = &state;
    s->typing().hooks.photoSweep = [s] { s->receive().photos().photoSweep(); };
    wipeHooks().began = [s] {
        s->wipeBegun = true;
        s->receive().photos().stopPhotos();
    };
    offerIdentityRegeneration(identityHooksFor(state));
}

AppWiring::~AppWiring() {
    wipeHooks().began = nullptr;
    withdrawIdentityRegeneration();
}

std::function<QCoro::Task<void>()>& identityRegeneration() {
    static std::function<QCoro::Task<void>()> regenerate;
    return regenerate;
}

AppWiring& productionBootSteps(AppState& state, HostServices host) {
    auto wiring = std::make_shared<AppWiring>(state, std::move(host));
    AppWiring& made = *wiring;
    state.wiring = std::move(wiring);
    return made;
}

}  // namespace zenfa
