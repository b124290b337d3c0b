#include "app/wiring/start_joins.h"

#include <memory>
#include <set>

#include "app/chat/chat_state.h"
#include "app/db/key_store_call.h"
#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_typing.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "app/state/app_state_contacts.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/util/json.h"

namespace zenfa {

namespace {

constexpr const char* kKeptDrafts = "_kept";

bool draftBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

// The blocked peers of the everyday database and of the open vault: a peer
// blocked on either side counts as blocked on both.
QCoro::Task<std::set<std::string>> blockedOnBothSides(VeskDb& live, VeskDb* vault) {
    auto reading = live.blockedIds();
    std::set<std::string> blocked = co_await std::move(reading);
    if (!vault) co_return blocked;
    try {
        auto hidden = vault->blockedIds();
        for (auto& id : co_await std::move(hidden)) blocked.insert(id);
    } catch (const std::exception& e) {
        trace("burn sweep: vault blocks not read (" + exceptionTypeName(e) + ")");
    }
    co_return blocked;
}

}  // namespace

namespace start {

QCoro::Task<> restoreKeptDrafts(VeskDb& db) {
    std::optional<std::string> kept;
    try {
        auto reading = keyStoreRead(kKeptDrafts);
        kept = co_await std::move(reading);
    } catch (const std::exception& e) {
        traceFailure("drafts", "old copy not read", e);
        co_return;
    }
    if (!kept) co_return;
    try {
        const Json copy = Json::parse(*kept);
        const std::string prefix = VeskContainer::everyday.id() + "|";
        for (const auto& [member, group] : {std::pair{"p", false}, std::pair{"g", true}}) {
            if (!copy.is_object() || !copy.contains(member) || !copy[member].is_object()) continue;
            for (const auto& [name, value] : copy[member].items()) {
                if (!value.is_string() || name.size() <= prefix.size() || name.rfind(prefix, 0) != 0) continue;
                const std::string chat = name.substr(prefix.size());
                auto existing = db.draftOf(chat, group);
                if (co_await std::move(existing)) continue;
                const std::string body = value.get<std::string>();
                if (draftBlank(body)) continue;
                Draft draft;
                draft.body = body;
                draft.updatedAt = Clock::current().nowMs();
                auto writing = db.putDraft(chat, draft, group);
                co_await std::move(writing);
            }
        }
    } catch (const std::exception& e) {
        traceFailure("drafts", "old copy not read", e);
    }
    // Read once: the copy goes also when it could not be read.
    try {
        auto removing = keyStoreRemove(kKeptDrafts);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        traceFailure("drafts", "old copy not removed", e);
    }
}

QCoro::Task<> sweepDrafts(VeskDb& db, std::int64_t now) {
    if (!db.held()) co_return;
    try {
        auto listing = db.spentDrafts(now);
        for (const auto& spent : co_await std::move(listing)) {
            auto dropping = db.dropDraftRow(spent.chat, spent.group);
            co_await std::move(dropping);
        }
    } catch (const std::exception& e) {
        traceFailure("drafts", "spent drafts not swept", e);
    }
}

QCoro::Task<int> sweepBurns(bool full, std::function<bool()> typingShown) {
    const auto view = currentSession();
    const std::shared_ptr<VeskDb> live = everydayDb();
    VeskDb* vault = view->vault();
    PurgeOptions options;
    // A timed draft being typed on screen is spared; an open composer whose
    // draft burnt is emptied.
    options.draftOnScreen = [typingShown](const std::string& chat, bool group) {
        return !group && typingShown && typingShown() && chatIsOpen(chat);
    };
    options.draftGone = [](const std::string& chat, bool group) {
        if (!group) runDetached(dropChatDraft(chat), [](std::exception_ptr e) {
            trace(failureNote("drafts", "burnt composer not emptied", e));
        });
    };
    auto blocking = blockedOnBothSides(*live, vault);
    const std::set<std::string> blocked = co_await std::move(blocking);
    options.blocked = [blocked] { return blocked; };

    auto purging = live->purgeExpired(options);
    std::int64_t count = co_await std::move(purging);
    if (full) {
        auto votes = live->purgeStrayVotes();
        co_await std::move(votes);
    }
    if (vault && vault != live.get()) {
        try {
            auto hidden = vault->purgeExpired(options);
            count += co_await std::move(hidden);
            if (full) {
                auto votes = vault->purgeStrayVotes();
                co_await std::move(votes);
            }
        } catch (const std::exception&) {
            // A vault closed meanwhile is no failure of the sweep.
            if (currentSession()->vault() == vault) throw;
        }
    }
    VeskDb& shown = view->live();
    if (&shown != live.get()) {
        PurgeOptions own;
        own.ifOpen = true;  // its own block list serves
        own.draftOnScreen = options.draftOnScreen;
        own.draftGone = options.draftGone;
        try {
            auto purgingShown = shown.purgeExpired(own);
            count += co_await std::move(purgingShown);
        } catch (const std::exception&) {
            if (currentSession() == view && shown.held()) throw;
        }
    }
    co_return int(count);
}

}  // namespace start

void wireStart(AppState& state, BootSteps& steps) {
    AppState* s = &state;
    steps.restoreDrafts = []() -> QCoro::Task<> {
        const std::shared_ptr<VeskDb> live = everydayDb();
        auto restoring = start::restoreKeptDrafts(*live);
        co_await std::move(restoring);
        auto sweeping = start::sweepDrafts(*live, Clock::current().nowMs());
        co_await std::move(sweeping);
    };
    steps.afterSignal = [s] { return s->contacts().requests().letHeldIn(everydayDb().get()); };
    steps.checkFirstListener = [s] { return s->contacts().firstContact().checkFirstListener(); };
    steps.sendOpenersAgain = [s] { return s->outbox().sendOpenersAgain(); };
    steps.loadPrefs = [s]() -> QCoro::Task<> {
        // A first-contact address without its engine join has nothing to listen with.
        FirstContactAddress& first = s->contacts().firstContact();
        if (first.ports.subscribe) {
            auto loading = first.loadFirstContact();
            co_await std::move(loading);
        }
        AppStateTyping& typing = s->typing();
        if (typing.hooks.loadOn) {
            auto reading = typing.loadTypingPref();
            co_await std::move(reading);
        }
    };
    steps.sweepBurns = [s](bool full) {
        return start::sweepBurns(full, [s] { return s->inFront && !s->locked; });
    };
}

}  // namespace zenfa
