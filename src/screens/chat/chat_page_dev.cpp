// The developer chat on the conversation page: the line that stands in for
// the composer when the chat can only be read, the notice of a failed start
// and the choice of name above the composer, the notice of the developer's
// new key over the thread, and the sheet that explains the two ways of writing.
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/chat/chat_bars.h"
#include "screens/chat/chat_page.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/dev_note.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/sheet.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString dq(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

kit::NoticeBanner* devBanner(kit::NoticeGlyph glyph, const QString& text, QWidget* parent) {
    kit::NoticeBanner::Spec spec;
    spec.glyph = glyph;
    spec.text = text;
    spec.tone = VeskColors::yellow;
    spec.textColor = ColourRole(VeskColors::text);
    spec.margin = QMargins(12, 8, 12, 4);
    return new kit::NoticeBanner(std::move(spec), parent);
}

}  // namespace

// How the user shows to the developer: with the three words, or under a
// name made for this chat only; nothing leaves before the first message.
kit::VeskSheet* showDevWhoSheet(QWidget* from, bool desktop) {
    kit::haptic(kit::Haptic::selectionClick);
    return kit::showVeskSheet(from, [desktop](kit::VeskSheet&) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("dev-who"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(22, 10, 22, 18);
        column->setSpacing(0);
        column->addWidget(new kit::KitText(dq(l10n().devWhoSeesWhat()), kit::serifFont(21),
                                           ColourRole(VeskColors::text)));
        column->addSpacing(18);
        column->addWidget(new kit::DevWhoLine(kit::icons::person(), dq(l10n().devWhoWords())));
        column->addSpacing(14);
        column->addWidget(
            new kit::DevWhoLine(kit::icons::mask(), dq(desktop ? l10n().devWhoAnonDesk() : l10n().devWhoAnon())));
        column->addSpacing(14);
        column->addWidget(new kit::DevWhoLine(
            kit::icons::lock(), dq(desktop ? l10n().devWhoNothingYetDesk() : l10n().devWhoNothingYet())));
        column->addSpacing(18);
        column->addWidget(new kit::KitText(dq(l10n().devWhoChoiceStays()), kit::monoFont(11, 500, 0.02),
                                           ColourRole(VeskColors::amberText)));
        return body;
    });
}

QWidget* ChatPage::makeDevStopBar() {
    const std::string line = state_->devStop().value_or("");
    // Crossed out: the person while only the name is missing here, else the key.
    const bool nameless = state_->devNameless() && !state_->devRetired();
    auto* bar = new RequestLockBar(dq(line), nameless ? kit::icons::personOff() : kit::icons::keyOff(), std::nullopt,
                                   {}, this);
    bar->setProperty("line", dq(line));
    return bar;
}

kit::NoticeBanner* ChatPage::makeDevKeyNotice() {
    auto* notice = devBanner(kit::NoticeGlyph::shield, dq(l10n().devNewKey()), this);
    notice->setObjectName(QStringLiteral("dev-moved"));
    return notice;
}

void ChatPage::placeDevViews() {
    ChatState* s = state_.get();
    if (!s->isDev()) return;
    // The notice of the last start: the key could not be checked, or the app is too old.
    const QString notice = s->devKeyFailed()     ? dq(l10n().devKeyCheckFailed())
                           : s->devStartFailed() ? dq(l10n().devUpdateToWrite())
                                                 : QString();
    if (devNotice_ && devNoticeShown_ != notice) {
        devNotice_->hide();
        devNotice_->deleteLater();
        devNotice_ = nullptr;
    }
    devNoticeShown_ = notice;
    if (!notice.isEmpty() && !devNotice_) {
        devNotice_ = devBanner(s->devKeyFailed() ? kit::NoticeGlyph::shield : kit::NoticeGlyph::clock, notice, this);
        devNotice_->setObjectName(QStringLiteral("dev-notice"));
        devSlot_->insertWidget(0, devNotice_);
        devNotice_->show();
    }
    // The choice of name, until the chat has started.
    const DevOpening* opening = s->devOpening();
    const bool noteShows = opening && !opening->started() && !s->devStop() && !s->requestLocked();
    const std::optional<std::pair<bool, bool>> note =
        noteShows ? std::optional(std::pair(opening->anon(), opening->pending())) : std::nullopt;
    if (note == devNoteShown_) return;
    devNoteShown_ = note;
    if (devNote_) {
        devNote_->hide();
        devNote_->deleteLater();
        devNote_ = nullptr;
    }
    if (!note) return;
    const bool desktop = s->hooks().desktop;
    devNote_ = new kit::DevNote(
        note->first, note->second, [s](bool anon) { s->chooseDevName(anon); },
        [this, desktop] { showDevWhoSheet(this, desktop); }, this);
    devSlot_->addWidget(devNote_);
    devNote_->show();
}

}  // namespace zenfa
