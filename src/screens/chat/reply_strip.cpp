#include "screens/chat/reply_strip.h"

#include <QPainter>
#include <QTimer>

#include "app/db/rows/row_text.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/l10n.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
constexpr int kSide = 16;
}  // namespace

ReplyQuoteBar::ReplyQuoteBar(MsgRef quoted, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), quoted_(std::move(quoted)) {
    setFixedHeight(kHeight);
    close_ = new kit::ChatRoundButton(kit::icons::close(), false, 28, std::move(onClose), this);
    close_->setLabel(q(l10n().commonClose()));
    close_->setHoverTip(q(l10n().commonClose()));
    setAccessibleName(label() + QStringLiteral(": ") + line());
}

QString ReplyQuoteBar::label() const {
    return q(quoted_ && quoted_->out() ? l10n().chatReplyingToYourself() : l10n().chatReplyingTo());
}

QString ReplyQuoteBar::line() const {
    if (!quoted_) return {};
    if (quoted_->sticker) return q(l10n().stickerLabel());
    // One line: the row's breaks become spaces.
    return q(quoted_->plaintext).simplified();
}

void ReplyQuoteBar::resizeEvent(QResizeEvent*) {
    close_->move(width() - kSide - close_->width() + 6, (height() - close_->height()) / 2);
}

void ReplyQuoteBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintHairline(p, QRectF(rect()), Qt::TopEdge, VeskColors::line());
    const QRectF stroke(kSide, 10, 3, height() - 20);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amber());
    p.drawRoundedRect(stroke, 1.5, 1.5);
    const double x = stroke.right() + 10;
    const double w = close_->x() - 8 - x;
    kit::drawText(p, QRectF(x, 9, w, 14), label(), kit::monoFont(10), VeskColors::amberText(),
                  Qt::AlignLeft | Qt::AlignVCenter);
    const bool sticker = quoted_ && quoted_->sticker;
    kit::drawText(p, QRectF(x, 24, w, 18), line(), kit::sansFont(13, 400, sticker), sticker ? VeskColors::text2() : VeskColors::text(),
                  Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the lookup -------------------------------------------------------------------

QuoteLookup::QuoteLookup(std::string peerId, Held held, View view, QObject* parent)
    : QObject(parent), peer_(std::move(peerId)), held_(std::move(held)), view_(std::move(view)) {}

QuoteLookup::~QuoteLookup() { *alive_ = false; }

void QuoteLookup::forget() {
    cache_.clear();
    gone_.clear();
}

MsgRef QuoteLookup::quoteOf(const std::string& uid) {
    if (MsgRef row = held_ ? held_(uid) : nullptr) return row;
    if (gone_.contains(uid)) return nullptr;
    if (auto it = cache_.find(uid); it != cache_.end()) {
        if (!it->second) return nullptr;
        if (!it->second->burnAt || *it->second->burnAt > Clock::current().nowMs()) return it->second;
        cache_.erase(it);
        gone_.insert(uid);
        return nullptr;
    }
    cache_[uid] = nullptr;
    // Read after the drawing that asked, on the main thread; the database answers on its own.
    QTimer::singleShot(0, this, [this, uid] { read(uid); });
    return nullptr;
}

void QuoteLookup::read(std::string uid) {
    ++reads_;
    [](QuoteLookup* self, std::shared_ptr<bool> alive, std::string uid) -> QCoro::Task<> {
        std::optional<RowMap> found;
        try {
            auto v = self->view_ ? self->view_() : nullptr;
            if (v) {
                auto reading = v->messageIn(self->peer_, uid);
                found = co_await std::move(reading);
            }
        } catch (const std::exception&) {
            found.reset();
        }
        if (!*alive) co_return;
        if (!found) {
            self->cache_.erase(uid);
            self->gone_.insert(uid);
        } else {
            auto m = std::make_shared<ChatMsg>(msgOfRow(*found));
            m->time = rowWrittenAt(*found);
            m->msgUid = uid;
            self->cache_[uid] = std::move(m);
        }
        emit self->changed();
    }(this, alive_, std::move(uid));
}

}  // namespace zenfa
