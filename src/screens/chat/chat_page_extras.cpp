// The page's parts around the thread that follow its state on every draw:
// the reply strip, the link preview strip, the say-hi card, the earlier
// chip with its room in the list, and the composer toast.
#include <QEvent>
#include <QVBoxLayout>

#include "app/db/rows/row_text.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/composer.h"
#include "screens/chat/earlier_chip.h"
#include "screens/chat/link_preview.h"
#include "screens/chat/message_list.h"
#include "screens/chat/reply_strip.h"
#include "screens/chat/say_hi_card.h"
#include "widgets/kit/composer_field.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/atmosphere_wash.h"
#include "widgets/theme/chat_wall_view.h"

namespace zenfa {

bool ChatPage::sayHiHolds() const {
    const ChatState& s = *state_;
    return s.loaded() && s.barsRead() && s.rows().empty() && s.accepted() && !s.engaged() && s.sentCount() == 0 &&
           !s.blocked() && !isDevId(s.peerId()) && !s.open().support && s.composerShown();
}

void ChatPage::wave() {
    if (!sayHiHolds()) return;
    state_->sendBody("\U0001F44B", false);
}

void ChatPage::showPreviewStrip() {
    const ChatState& s = *state_;
    const ChatHooks& h = s.hooks();
    const bool plain = plainLinks(isDevId(s.peerId()), s.engaged(), s.fromCount(), s.accepted());
    std::optional<std::string> url;
    if (s.accepted() && !plain && !h.quiet() && h.linkUp()) url = firstWebUrl(field_->toPlainText().toStdString());
    composerW_->previewStrip().setLink(url, preview_->preview(), preview_->fetching());
}

void ChatPage::drawExtras() {
    if (!quotes_) {
        ChatState* s = state_.get();
        quotes_ = new QuoteLookup(
            s->peerId(), [s](const std::string& uid) { return s->byUid(uid); },
            [s] { return s->hooks().session ? s->hooks().session() : nullptr; }, this);
        list_->setQuotes(quotes_);
        connect(quotes_, &QuoteLookup::changed, this, [this] { list_->rowsMoved(); });

        preview_ = new ComposerPreview([](std::string url) { return chatPreviewFetch()(std::move(url)); }, this);
        connect(preview_, &ComposerPreview::changed, this, [this] { showPreviewStrip(); });
        connect(preview_, &ComposerPreview::toast, this, [this](const QString& t) { showVeskToast(this, t); });
        PreviewStrip& strip = composerW_->previewStrip();
        connect(&strip, &PreviewStrip::addAsked, this, [this] {
            const ChatState& st = *state_;
            ComposerPreview::Gate gate;
            gate.quiet = st.hooks().quiet();
            gate.everydayHeld = st.hooks().everydayHeld();
            gate.plainLinks = plainLinks(isDevId(st.peerId()), st.engaged(), st.fromCount(), st.accepted());
            preview_->add(field_->toPlainText().toStdString(), gate);
        });
        connect(&strip, &PreviewStrip::dropAsked, this, [this] { preview_->drop(); });
        connect(field_, &QPlainTextEdit::textChanged, this, [this] { showPreviewStrip(); });
        // A composer send takes the preview with it (this runs after the send).
        connect(composerW_, &Composer::sendAsked, this, [this] {
            if (state_->composerText().empty()) preview_->drop();
        });

        earlierChip_ = new EarlierChip(
            [this] {
                if (!state_->earlier().empty()) state_->toQuoted(state_->earlier().front());
            },
            this);
        earlierChip_->hide();
        room_ = std::make_unique<EarlierRoomDriver>([this](int room) { list_->setBottomRoom(room); });
        toastLine_ = new ComposerToastLine(this);
        composerToast_ = new ComposerToast(toastLine_, this);
        connect(toastLine_, &ComposerToastLine::changed, this, [this] { placeOverlays(); });
        list_->installEventFilter(this);
        if (QWidget* jump = list_->toNewestButton()) jump->installEventFilter(this);
    }

    // The reply strip, while a reply target is set and the peer is not blocked.
    const MsgRef reply = state_->blocked() ? nullptr : state_->replyTo();
    if (!reply || !replyBar_ || replyBar_->quoted() != reply) {
        if (replyBar_) {
            replyBar_->hide();
            replyBar_->deleteLater();
            replyBar_ = nullptr;
        }
        if (reply) {
            replyBar_ = new ReplyQuoteBar(
                reply,
                [this] {
                    state_->setReplyTo(nullptr);
                    state_->keepDraft();
                },
                this);
            replySlot_->addWidget(replyBar_);
            replyBar_->show();
        }
    }

    composerW_->setBurnOn(false);
    showPreviewStrip();

    const bool hi = sayHiHolds();
    if (hi && !sayHi_) {
        sayHi_ = new SayHiCard([this](QRect, double) { wave(); }, this);
        sayHi_->show();
        sayHi_->raise();
    } else if (!hi && sayHi_) {
        sayHi_->hide();
        sayHi_->deleteLater();
        sayHi_ = nullptr;
    }

    const int earlier = int(state_->earlier().size());
    QWidget* jump = list_->toNewestButton();
    earlierChip_->setCount(earlier, jump && jump->isVisible());
    room_->aim(earlier > 0);
    placeOverlays();
}

void ChatPage::placeOverlays() {
    if (wall_) {
        // The backdrop lies behind the thread.
        wall_->setGeometry(list_->geometry());
        wall_->lower();
    }
    if (!earlierChip_) return;
    const QRect area = list_->geometry();
    if (sayHi_) {
        sayHi_->setGeometry(area);
        sayHi_->raise();
    }
    earlierChip_->placeIn(area);
    earlierChip_->raise();
    const int w = std::max(0, area.width() - 32);
    const int h = composerToast_->heightFor(w);
    composerToast_->setGeometry(area.left() + 16, area.bottom() + 1 - 12 - h, w, h + 14);
    composerToast_->raise();
    composerToast_->show();
}

bool ChatPage::eventFilter(QObject* watched, QEvent* e) {
    if (watched == list_ && (e->type() == QEvent::Resize || e->type() == QEvent::Move)) placeOverlays();
    if (earlierChip_ && watched == list_->toNewestButton() && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
        earlierChip_->setCount(int(state_->earlier().size()), e->type() == QEvent::Show);
    return QWidget::eventFilter(watched, e);
}

}  // namespace zenfa
