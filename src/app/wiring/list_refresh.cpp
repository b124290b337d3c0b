#include "app/wiring/list_refresh.h"

#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/photo_book.h"
#include "app/session/app_state_session.h"
#include "app/session/chat_lines.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/trace.h"
#include "l10n/app_locale.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {

// The words of the lines in the app language of the moment.
LineWords lineWordsNow() {
    const AppLocalizations& t = l10n();
    LineWords words;
    words.newMessage = std::string(t.notificationsNewMessage());
    words.groupShotsLine = std::string(t.homeGroupShotsLine());
    words.media.voice = std::string(t.chatVoiceMessage());
    words.media.video = std::string(t.chatVideoLabel());
    words.media.photo = std::string(t.chatPhoto());
    words.ended.endedYou = std::string(t.groupEndedYou());
    words.ended.endedBy = t.groupEndedBy("{name}");
    return words;
}

LineContext contextOf(AppState& state, const Session& view) {
    AppStateSession& session = state.session();
    // The session's own identity is the everyday one the boot loaded.
    session.myId = state.myId;
    LineContext context;
    context.quiet = view.live().container().quiet();
    context.myId = session.sessionId();
    context.words = lineWordsNow();
    return context;
}

QCoro::Task<void> refreshContacts(AppState& state) {
    const auto view = currentSession();
    auto reading = contactLinesOf(view, contextOf(state, *view));
    auto lines = co_await std::move(reading);
    auto counting = view->pendingRequestCount();
    const std::int64_t requests = co_await std::move(counting);
    // A switch while the lines were read: the new view's refresh shows its own.
    if (currentSession() != view) co_return;
    state.receive().photos()._photosFollow(view);
    ChatLists& lists = state.session().lists;
    lists.contactPreviews = std::move(lines);
    lists.requestCount = requests;
    state.notifyListeners();
}

QCoro::Task<void> refreshGroups(AppState& state) {
    const auto view = currentSession();
    auto reading = groupLinesOf(view, contextOf(state, *view));
    auto lines = co_await std::move(reading);
    if (currentSession() != view) co_return;
    state.session().lists.groupPreviews = std::move(lines);
    state.notifyListeners();
}

}  // namespace

void wireLists(AppState& state, BootSteps& steps) {
    AppState* s = &state;
    steps.refreshContacts = [s] { return refreshContacts(*s); };
    steps.refreshGroups = [s] { return refreshGroups(*s); };
    steps.afterBurns = [s]() -> QCoro::Task<> {
        co_await refreshContacts(*s);
        co_await refreshGroups(*s);
    };
    AppStateSession::Hooks& h = state.session().hooks;
    h.refreshContacts = steps.refreshContacts;
    h.refreshGroups = steps.refreshGroups;
    // The lines follow a change of the app language.
    QObject::connect(&localeRevision(), &LocaleRevision::changed, &state, [s](int) {
        if (!s->ready) return;  // the boot reads them in the language of its time
        auto noted = [](std::exception_ptr e) { trace(failureNote("lists", "not refreshed", e)); };
        runDetached(refreshContacts(*s), noted);
        runDetached(refreshGroups(*s), noted);
    });
    state.receive().hooks.refreshContacts = [s] {
        runDetached(refreshContacts(*s), [](std::exception_ptr e) { trace(failureNote("lists", "not refreshed", e)); });
    };
}

}  // namespace zenfa
