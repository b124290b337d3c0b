#include "app/state/app_state.h"

#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/vesk_container.h"
#include "app/session/session.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_bridges.h"
#include "app/state/app_state_contacts.h"
#include "app/receive/app_state_receive.h"
#include "core/util/json.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

namespace {
AppState* globalState = nullptr;
}

AppState::AppState(VeskEngine* engine)
    : engine_(engine),
      io_(engine),
      bridges_(std::make_unique<AppStateBridges>(*this)),
      contacts_(std::make_unique<AppStateContacts>(*this)),
      receive_(std::make_unique<AppStateReceive>(*this)),
      boot_(std::make_unique<AppStateBoot>(*this)) {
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
    setMainKeys(std::nullopt);
    if (globalState == this) {
        globalState = nullptr;
        everydayHeld() = [] { return false; };
    }
}

AppState* AppState::global() { return globalState; }

VeskEngine& AppState::engine() const { return engine_ ? *engine_ : VeskEngine::instance(); }

VeskDb& AppState::everydayDb() { return *zenfa::everydayDb(); }

void AppState::setMainKeys(std::optional<MainKeys> keys) {
    if (mainKeys) {
        wipe(mainKeys->edPriv);
        wipe(mainKeys->xPriv);
    }
    mainKeys = std::move(keys);
}

std::string AppState::fullKey(const std::string& containerId, const std::string& key) {
    return containerId + " " + key;
}

std::optional<Json> AppState::jsonOf(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    try {
        return Json::parse(*value);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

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
