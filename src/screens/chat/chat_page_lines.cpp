// The conversation page's ground and guards: the chat's backdrop behind the
// thread (its atmosphere or photo, read again when wallpapers change), and
// the scam-shield note under the thread for a contact not accepted yet.
#include <QPointer>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "screens/home/request_card.h"
#include "screens/home/requests_screen.h"
#include "widgets/kit/banners.h"
#include "widgets/theme/chat_wall.h"
#include "widgets/theme/atmosphere_wash.h"
#include "widgets/theme/chat_wall_view.h"

namespace zenfa {

namespace {
QString lq(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

void ChatPage::makeBackdrop() {
    wall_ = new ChatWallView(ChatWall{}, this);
    wall_->setAttribute(Qt::WA_TransparentForMouseEvents);
    wall_->lower();
    connect(&WallNotifiers::instance(), &WallNotifiers::wallpaperRevisionChanged, this, [this] { loadWall(); });
    loadWall();
}

QCoro::Task<> ChatPage::loadWall() {
    QPointer<ChatPage> self(this);
    ChatWall wall;
    try {
        auto reading = chatWall(state_->peerId());
        wall = co_await std::move(reading);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || wall.sameAs(wall_->wall())) co_return;
    wall_->setWall(std::move(wall));
}

void ChatPage::placeShieldNote() {
    const std::optional<home::ShieldFlag> flag =
        state_->shieldShown() ? home::shieldFlagOf(state_->shield()) : std::optional<home::ShieldFlag>{};
    const QString line = flag ? lq(home::shieldLine(*flag)) : QString();
    const bool shows = !line.isEmpty();
    if (shieldNote_ && (!shows || shieldNote_->property("line").toString() != line)) {
        shieldNote_->hide();
        shieldNote_->deleteLater();
        shieldNote_ = nullptr;
    }
    if (!shows || shieldNote_) return;
    kit::NoticeBanner::Spec spec;
    spec.glyph = kit::NoticeGlyph::shield;
    spec.text = line;
    spec.tone = VeskColors::yellow;
    spec.textColor = ColourRole(VeskColors::text);
    spec.margin = QMargins(12, 8, 12, 4);
    spec.closeTip = lq(l10n().scamShieldDismiss());
    QPointer<ChatPage> self(this);
    spec.onClose = [self] {
        if (self) self->state_->dismissShield();
    };
    auto* note = new kit::NoticeBanner(std::move(spec), this);
    note->setObjectName(QStringLiteral("shield-flag"));
    note->setProperty("line", line);
    shieldNote_ = note;
    replySlot_->insertWidget(0, note);
    note->show();
}

}  // namespace zenfa
