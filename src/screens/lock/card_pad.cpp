#include "screens/lock/card_pad.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/lock/lock_state.h"
#include "app/lock/within.h"
#include "core/util/secure_bytes.h"
#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/pin_pad.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString cardText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The typed text leaves memory zero-filled.
void wipeTyped(QString& text) {
    text.fill(QChar(0));
    text.clear();
}

}  // namespace

QString keyNoteLine(const LockState&) { return cardText(l10n().lockKeyBusy()); }

CardPad::CardPad(LockState& state, std::function<void()> close, QWidget* parent)
    : QWidget(parent), state_(state), close_(std::move(close)) {
    setObjectName("cardPad");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(0);
    title_ = new kit::KitText(cardText(l10n().cardType()), VeskType::pageTitle().font(), VeskColors::text, 2, 0,
                              Qt::AlignHCenter, this);
    line_ = new kit::KitText(QString(), VeskType::sans({.size = 14}).font(), VeskColors::text2, 4, 1.4,
                             Qt::AlignHCenter, this);
    dots_ = new kit::PinDots(this);
    pad_ = new kit::PinPad({[this](const QString& d) { digit(d); }, [this] { back(); }, [this] { submit(); }}, this);
    pad_->grabFocusWhenShown();
    done_ = new kit::VeskPrimaryButton(cardText(l10n().commonDone()), [this] { finish(); }, this);
    done_->setObjectName("cardDone");
    column->addWidget(title_);
    column->addSpacing(8);
    column->addWidget(line_);
    column->addSpacing(20);
    column->addWidget(dots_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(pad_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(done_);
    connect(&state_, &LockState::changed, this, [this] { refresh(); });
    refresh();
}

CardPad::~CardPad() {
    *alive_ = false;
    wipeTyped(text_);
}

int CardPad::typed() const { return int(text_.size()); }
QString CardPad::line() const { return line_->text(); }

QString CardPad::lineNow() const {
    const std::int64_t left = state_.throttleLeftMs();
    if (left > 0 || last_ == CardAnswer::held) return QString::fromStdString(tooManyTriesLine(left));
    if (last_ == CardAnswer::taken) return cardText(l10n().cardAnswer());
    if (last_ == CardAnswer::unavailable) return keyNoteLine(state_);
    return cardText(l10n().cardLine());
}

void CardPad::refresh() {
    line_->setText(lineNow());
    dots_->setCount(int(text_.size()));
    pad_->setTakesInput(!busy_);
    pad_->setCanSubmit(!busy_ && text_.size() >= kMinLength);
    // The wait line counts down while a hold runs.
    if (state_.throttleLeftMs() > 0 && !holdTimer_.isActive())
        holdTimer_.start(Millis(1'000), true, [this] {
            if (state_.throttleLeftMs() <= 0) holdTimer_.stop();
            line_->setText(lineNow());
        });
}

void CardPad::digit(const QString& d) {
    if (busy_) return;
    text_ += d;
    refresh();
}

void CardPad::back() {
    if (busy_ || text_.isEmpty()) return;
    text_.chop(1);
    refresh();
}

void CardPad::submit() {
    if (busy_ || text_.size() < kMinLength) return;
    busy_ = true;
    std::string pin = text_.toStdString();
    wipeTyped(text_);
    refresh();
    runDetached([](CardPad* self, std::shared_ptr<bool> alive, std::string typed) -> QCoro::Task<void> {
        LockState& state = self->state_;
        auto trying = state.cardTry(typed);
        wipe(typed);
        const CardAnswer answer = co_await std::move(trying);
        if (!*alive) co_return;
        self->last_ = answer;
        self->busy_ = false;
        self->refresh();
    }(this, alive_, std::move(pin)));
}

void CardPad::finish() {
    runDetached([](CardPad* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        LockState& state = self->state_;
        auto finishing = state.cardFinished();
        co_await std::move(finishing);
        if (*alive && self->close_) self->close_();
    }(this, alive_));
}

void CardPad::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa
