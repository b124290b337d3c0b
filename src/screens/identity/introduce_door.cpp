#include "screens/identity/introduce_door.h"

#include <QPointer>

#include "app/lock/vesk_container.h"
#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/wiring/contact_joins.h"
#include "l10n/l10n.h"
#include "screens/identity/introduce_sheet.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Two people side by side.
const QStringList kPeople{"M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2", "M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8z",
                          "M22 21v-2a4 4 0 0 0-3-3.87", "M16 3.13a4 4 0 0 1 0 7.75"};

}  // namespace

void introduceContact(QWidget* context, const std::string& peer, const std::string& name) {
    AppState* state = AppState::global();
    if (!state) return;
    IntroduceSheet::Source source;
    source.contacts = [] {
        std::vector<IntroduceSheet::Contact> out;
        if (AppState* s = AppState::global())
            for (const ContactPreview& line : s->session().lists.contactPreviews) out.push_back({line.id, line.nickname, line.blocked});
        return out;
    };
    source.introduce = [](std::string first, std::string second,
                          std::string note) -> QCoro::Task<std::pair<bool, bool>> {
        AppState* s = AppState::global();
        if (!s) co_return std::pair{false, false};
        co_return co_await s->contactJoins().introduce(std::move(first), std::move(second), std::move(note));
    };
    source.store = [] { return preferencesStore(); };
    // Counted against the container shown when the sheet opened.
    source.budgetKey = currentSession()->live().container().key("zenfa.intro.sent");
    showIntroduceSheet(context, peer, name, std::move(source));
}

kit::DeskMenuItem introduceMenuItem(QWidget* context, const std::string& peer, const std::string& name,
                                    bool accepted) {
    kit::DeskMenuItem item{kPeople, q(l10n().chatIntroduceTo()), {}, {}};
    if (!accepted) {
        item.sub = q(l10n().chatAcceptThemFirst());
        return item;
    }
    QPointer<QWidget> from(context);
    item.onTap = [from, peer, name] {
        if (from) introduceContact(from, peer, name);
    };
    return item;
}

}  // namespace zenfa
