// The PIN-session switch, lock-up and the vault session.
#include "app/session/app_state_session.h"

#include <exception>
#include <utility>

#include "app/lock/picture_lock.h"
#include "app/lock/shredding.h"
#include "app/lock/within.h"
#include "app/session/hook_calls.h"
#include "app/state/app_state.h"
#include "core/runtime/clock.h"

namespace zenfa {

namespace {

using hooked::callIf;
using hooked::quietly;

constexpr Millis kAfterReveal{750};
constexpr Millis kFrameWait{250};
constexpr Millis kCloseWait{10'000};
constexpr Millis kClosePoll{10};

}  // namespace

AppStateSession& AppState::session() {
    if (!session_) session_ = std::make_shared<AppStateSession>(*this);
    return *session_;
}

AppStateSession::AppStateSession(AppState& state) : state_(state) {
    hooks.setLockDecoy = [](bool on) { lockState().setInDecoy(on); };
    hooks.setLockVault = [](bool on) { lockState().setInVault(on); };
    hooks.lockInDecoy = [] { return lockState().inDecoy; };
    hooks.decoyLaneNew = [this] { state_.engine().decoyLaneNew(); };
    hooks.dropOpenCopies = [](bool all) { return zenfa::dropOpenCopies(all); };
    hooks.everydayHeld = [] { return everydayHeld() && everydayHeld()(); };
    hooks.sweepContainers = [](std::set<std::string> listed) -> QCoro::Task<void> {
        auto asking = pinTableKept();
        const bool kept = co_await std::move(asking);
        auto sweeping = zenfa::sweepContainers(std::move(listed), kept);
        co_await std::move(sweeping);
    };
    hooks.listedContainers = [] { return zenfa::listedContainers(); };
    hooks.listContainer = [](bool on) { return zenfa::listContainer(on); };
    hooks.wipeFiles = [](const VeskContainer& c) { return c.wipeFiles(); };
    hooks.refillPlaceholders = [] { return refillContainerPlaceholders(); };
    hooks.quietNew = [this] { return state_.engine().quietIdentity(); };
    hooks.quietDescribe = [this](const std::string& ed, const std::string& x, const std::string& onion) {
        return state_.engine().quietDescribe(ed, x, onion);
    };
    hooks.quietInvite = [this](std::shared_ptr<VeskDb> db, Json described, std::string edPriv, std::string xPriv,
                               bool fresh) {
        return quietInviteOf(std::move(db), std::move(described), std::move(edPriv), std::move(xPriv), fresh);
    };
    hooks.everydayEdPub = [this] { return state_.engine().myEdPubkey(); };
    hooks.everydayXPub = [this] { return state_.engine().myXPubkey(); };
}

bool AppStateSession::quietSession() const { return currentSession()->live().container().quiet(); }

void AppStateSession::bumpEpoch() {
    callIf(hooks.renewRootNavigator);
    ++sessionEpoch;
}

Shown AppStateSession::shownNow() const {
    Shown shown;
    shown.contactLines = lists.contactPreviews;
    shown.requestCount = lists.requestCount;
    shown.groupLines = lists.groupPreviews;
    shown.avatar = messaging.quietAvatar;
    shown.devRow = lists.devRow;
    if (hooks.photoBookNow) shown.photos = hooks.photoBookNow();
    return shown;
}

void AppStateSession::showLists(const Shown& shown) {
    lists.contactPreviews = shown.contactLines;
    lists.requestCount = shown.requestCount;
    lists.devRow = shown.devRow;
    lists.groupPreviews = shown.groupLines;
}

// ---- The switch ----

QCoro::Task<void> AppStateSession::sessionFor(PinResult result, std::optional<std::string> vaultKey) {
    const bool held = hooks.everydayHeld && hooks.everydayHeld();
    messaging.markRead = true;
    messaging.markTaken = true;
    if (result != PinResult::decoy) messaging.everydayHold = false;
    if (result == PinResult::decoy) quietly([&] { callIf(hooks.decoyLaneNew); });
    std::exception_ptr failure;
    try {
        auto switching = switchTo(result, std::move(vaultKey));
        co_await std::move(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (held) callIf(hooks.resumeEveryday);
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> AppStateSession::switchTo(PinResult result, std::optional<std::string> vaultKey) {
    const VeskContainer* atLock = std::exchange(containerAtLock, nullptr);
    const bool decoy = result == PinResult::decoy;
    if (decoy) callIf(hooks.dropLabelledClip);
    const bool withKey = vaultKey && !vaultKey->empty() && (decoy || result == PinResult::vault);
    const VeskContainer& target = withKey ? (decoy ? VeskContainer::decoyVault : VeskContainer::everydayVault)
                                          : (decoy ? VeskContainer::decoy : VeskContainer::everyday);
    const bool changed = atLock && !(*atLock == target);
    if (hooks.dropOpenCopies) {
        auto dropping = hooks.dropOpenCopies(changed);
        co_await std::move(dropping);
    }
    if (changed) callIf(hooks.dropOurClip, true);
    callIf(hooks.dropNotesExports);
    shutVault();
    co_await listsAfterVault;

    if (withKey) {
        auto opening = openVaultSession(target, *vaultKey);
        co_await std::move(opening);
        co_return;
    }
    std::shared_ptr<VeskDb> targetDb = decoy ? decoyDb : everydayDb();
    if (!targetDb) co_return;

    callIf(hooks.setLockDecoy, decoy);
    if (!decoy) callIf(hooks.typingBridgesRead);
    if (&currentSession()->live() == targetDb.get()) co_return;

    std::optional<Shown> previous = std::exchange(otherShown, shownNow());
    callIf(hooks.dropOpened);
    setCurrentSession(std::make_shared<const Session>(targetDb));
    currentQuiet = decoy ? decoyQuiet : std::nullopt;
    callIf(hooks.transferNoteRefresh);
    if (!targetDb->container().quiet()) callIf(hooks.retryFirsts);
    if (previous) {
        showLists(*previous);
        if (decoy && previous->avatar) messaging.quietAvatar = *previous->avatar;
    }
    callIf(hooks.photoBookPut, previous ? previous->photos : std::map<std::string, Bytes>{});
    if (decoy) {
        messaging.decoyEnteredAt = Clock::current().nowMs();
        messaging.jobRunsAtDecoy = messaging.jobRuns;
    }
    auto revealing = reveal();
    co_await std::move(revealing);
    runDetached(afterReveal([this, decoy]() -> QCoro::Task<void> {
        if (decoy) callIf(hooks.clearAllNotifications, std::string("decoy shade"));
        auto refreshing = refreshLists();
        co_await std::move(refreshing);
    }));
}

QCoro::Task<void> AppStateSession::reveal() {
    messaging.shownName.reset();
    bumpEpoch();
    state_.notifyListeners();
    if (hooks.frameEnd) {
        auto waiting = awaitWithin(hooks.frameEnd(), kFrameWait);
        co_await std::move(waiting);
    }
}

QCoro::Task<void> AppStateSession::refreshLists() {
    if (hooks.refreshContacts) {
        auto refreshing = hooks.refreshContacts();
        co_await std::move(refreshing);
    }
    if (hooks.refreshGroups) {
        auto refreshing = hooks.refreshGroups();
        co_await std::move(refreshing);
    }
}

QCoro::Task<void> AppStateSession::afterReveal(std::function<QCoro::Task<void>()> work) {
    auto pausing = sleepFor(kAfterReveal);
    co_await std::move(pausing);
    try {
        auto working = work();
        co_await std::move(working);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> AppStateSession::openVaultSession(const VeskContainer& container, std::string key) {
    const bool decoyVault = container == VeskContainer::decoyVault;
    std::shared_ptr<VeskDb> base = decoyVault ? decoyDb : everydayDb();
    if (!base) throw DbStateError("no decoy here");
    if (!hooks.openVault) throw DbStateError("no vault host");
    auto opening = hooks.openVault(container, std::move(key));
    std::shared_ptr<VeskDb> vault = co_await std::move(opening);

    std::shared_ptr<const Session> view;
    Shown built;
    try {
        if (hooks.prepareVault) {
            auto preparing = hooks.prepareVault(container, vault);
            co_await std::move(preparing);
        }
        auto building = Session::withVault(base, vault);
        view = co_await std::move(building);
        auto reading = shownOf(view);
        built = co_await std::move(reading);
    } catch (...) {
        quietly([&] { vault->close(); });
        throw;
    }

    const bool fromQuiet = quietSession();
    if (decoyVault && !fromQuiet) {
        std::optional<Shown> previous = std::exchange(otherShown, shownNow());
        if (previous && previous->avatar) messaging.quietAvatar = *previous->avatar;
        messaging.decoyEnteredAt = Clock::current().nowMs();
        messaging.jobRunsAtDecoy = messaging.jobRuns;
    } else if (!decoyVault && fromQuiet) {
        otherShown = shownNow();
    }
    callIf(hooks.setLockDecoy, decoyVault);
    if (!decoyVault) callIf(hooks.typingBridgesRead);

    callIf(hooks.dropOpened);
    setCurrentSession(view);
    currentQuiet = decoyVault ? decoyQuiet : std::nullopt;
    callIf(hooks.transferNoteRefresh);
    if (!base->container().quiet()) callIf(hooks.retryFirsts);

    showLists(built);
    callIf(hooks.photoBookPut, built.photos);
    fillVault = {0, 0};
    callIf(hooks.setLockVault, true);
    auto revealing = reveal();
    co_await std::move(revealing);
    runDetached(afterReveal([this, container = &container, vault]() -> QCoro::Task<void> {
        // Only while that database is still the open vault.
        if (currentSession()->vault() != vault.get()) co_return;
        if (*container == VeskContainer::decoyVault) {
            callIf(hooks.clearAllNotifications, std::string("decoy shade"));
            auto reading = currentSession()->blockedIds();
            const auto blocked = co_await std::move(reading);
            PurgeOptions options;
            options.blocked = [blocked] { return blocked; };
            auto purging = vault->purgeExpired(std::move(options));
            co_await std::move(purging);
            auto refreshing = refreshLists();
            co_await std::move(refreshing);
        } else if (hooks.vaultShown) {
            auto working = hooks.vaultShown(*container, vault);
            co_await std::move(working);
        }
    }));
}

// ---- Lock-up and the vault's close ----

void AppStateSession::lockingUp() {
    const auto view = currentSession();
    containerAtLock = view->vault() ? &view->vault()->container() : &view->live().container();
    lockStep("open copies", [this] {
        if (hooks.dropOpenCopies) runDetached(hooks.dropOpenCopies(false));
    });
    lockStep("clipboard", [this] {
        const bool all = hooks.clipGoesWithLock && hooks.clipGoesWithLock();
        callIf(hooks.dropOurClip, all);
    });
    lockStep("notes exports", [this] { callIf(hooks.dropNotesExports); });
    lockStep("first chat", [this] { callIf(hooks.tellFirst); });
    lockStep("vault setup", [this] { quietly([&] { callIf(hooks.vaultSetupDone); }); });
    lockStep("vault", [this] { shutVault(); });
}

void AppStateSession::shutVault() {
    const auto old = currentSession();
    if (!old->vault()) return;
    const bool everydayVault = old->vault()->container() == VeskContainer::everydayVault;
    std::shared_ptr<VeskDb> vault = old->vaultRef();
    callIf(hooks.dropOurClip, true);
    Completer done;
    if (everydayVault) vaultClosing = done;
    setCurrentSession(std::make_shared<const Session>(old->liveRef()));
    callIf(hooks.setLockVault, false);
    try {
        lockStep("vault side", [this] { forgetVaultSide(); });
        if (everydayVault) lockStep("vault fetches", [this] { callIf(hooks.vaultFetchStops); });
        lockStep("vault photos", [&] {
            if (!hooks.photoBookNow || !hooks.photoBookPut) return;
            auto photos = hooks.photoBookNow();
            std::erase_if(photos, [&](const auto& e) { return old->isHidden(e.first); });
            hooks.photoBookPut(std::move(photos));
        });
        lockStep("vault lists", [&] {
            std::erase_if(lists.contactPreviews, [&](const ContactPreview& l) { return old->isHidden(l.id); });
            std::erase_if(lists.groupPreviews, [&](const GroupPreview& l) { return old->isHidden(l.groupId); });
            messaging.shownName.reset();
        });
        lockStep("vault routes", [this] { callIf(hooks.renewRootNavigator); });
        ++sessionEpoch;
        lockStep("vault tell", [this] { state_.notifyListeners(); });

        Completer listed;
        listsAfterVault = listed;
        runDetached([](AppStateSession* self, Completer listed) -> QCoro::Task<void> {
            try {
                auto refreshing = self->refreshLists();
                co_await std::move(refreshing);
            } catch (const std::exception&) {
            }
            listed.complete();
        }(this, listed));
    } catch (...) {
        runDetached(everydayVault ? closeVault(vault, done) : closeDecoyVault(vault));
        throw;
    }
    runDetached(everydayVault ? closeVault(vault, done) : closeDecoyVault(vault));
}

void AppStateSession::forgetVaultSide() {
    callIf(hooks.dropOpened);
    unsealKey.reset();
    unsealDb.reset();
    messaging.queuedVault = {};
    fillVault = {0, 0};
    callIf(hooks.showFill);
}

QCoro::Task<void> AppStateSession::closeVault(std::shared_ptr<VeskDb> vault, Completer done) {
    try {
        if (hooks.settleDrafts) {
            auto settling = hooks.settleDrafts(vault->container());
            co_await std::move(settling);
        }
        const std::int64_t until = Clock::current().nowMs() + kCloseWait.count();
        while ((sealedDraining || !chatsInUse.empty()) && Clock::current().nowMs() < until) {
            auto polling = sleepFor(kClosePoll);
            co_await std::move(polling);
        }
        if (hooks.closeVaultWork) {
            auto working = hooks.closeVaultWork(vault->container(), vault);
            co_await std::move(working);
        }
        vault->close();
    } catch (const std::exception&) {
    }
    if (vaultClosing && *vaultClosing == done) vaultClosing.reset();
    done.complete();
    const auto tags = std::exchange(vaultNotifTags, {});
    if (!hooks.clearNotificationsFor) co_return;
    for (const auto& chat : tags) {
        try {
            auto clearing = hooks.clearNotificationsFor(chat, "vault shade");
            co_await std::move(clearing);
        } catch (const std::exception&) {
        }
    }
}

QCoro::Task<void> AppStateSession::closeDecoyVault(std::shared_ptr<VeskDb> vault) {
    try {
        if (hooks.settleDrafts) {
            auto settling = hooks.settleDrafts(vault->container());
            co_await std::move(settling);
        }
        vault->close();
    } catch (const std::exception&) {
    }
}

}  // namespace zenfa
