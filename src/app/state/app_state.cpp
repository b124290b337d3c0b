#include "app/state/app_state.h"

#include "app/engine/vesk_engine.h"
#include "app/state/app_state_bridges.h"
#include "app/state/app_state_contacts.h"
#include "app/receive/app_state_receive.h"
#include "core/util/json.h"

namespace zenfa {

namespace {
AppState* globalState = nullptr;
}

AppState::AppState(VeskEngine* engine)
    : engine_(engine),
      io_(engine),
      bridges_(std::make_unique<AppStateBridges>(*this)),
      contacts_(std::make_unique<AppStateContacts>(*this)),
      receive_(std::make_unique<AppStateReceive>(*this)) {
    tellEngineDecoy = [this](bool decoy) {
        engine::TextI fn;
        try {
            fn = this->engine().library().function<engine::TextI>("VeskSetDecoy");
        } catch (const SymbolLookupError&) {
            return;
        }
        this->engine().strings().take(fn(decoy ? 1 : 0));
    };
    everydayHeld() = [] { return linkHold().sendHeld(); };
    globalState = this;
}

AppState::~AppState() {
    if (globalState == this) {
        globalState = nullptr;
        everydayHeld() = [] { return false; };
    }
}

AppState* AppState::global() { return globalState; }

VeskEngine& AppState::engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }

void AppState::setLocked(bool nowLocked) {
    locked = nowLocked;
    if (bridgesOnLockAdded) bridges_->onLockChanged(nowLocked);
}

bool quietMark(const std::optional<std::string>& mark) {
    if (!mark) return false;
    const auto json = parseJsonObject(*mark);
    if (!json) return true;
    const auto q = json->find("q");
    return q != json->end() && q->is_boolean() && q->get<bool>();
}

}  // namespace zenfa
