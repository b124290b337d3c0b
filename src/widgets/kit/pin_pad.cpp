#include "widgets/kit/pin_pad.h"

#include <cmath>

#include <QKeyEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

QString padText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// An outlined backspace key on the 24-unit grid.
const QStringList& padBackspace() {
    static const QStringList paths = {"M9 5H20a1 1 0 0 1 1 1V18a1 1 0 0 1-1 1H9L3 12Z", "M12 9L18 15", "M18 9L12 15"};
    return paths;
}

// The digit of a key event, or none: the main row's digits and the keypad's.
std::optional<QString> padDigitOf(const QKeyEvent* e) {
    const int key = e->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar('0' + (key - Qt::Key_0)));
    return std::nullopt;
}

QColor padMixed(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

}  // namespace

PinKey::PinKey(QString digit, QStringList icon, QWidget* parent)
    : PressScale(parent), digit_(std::move(digit)), icon_(std::move(icon)) {
    setFixedSize(PinPad::kCircle, PinPad::kCircle);
    setCircular(true);
    setRingRadius(PinPad::kCircle / 2.0);
    setScaleFactor(0.88);
    if (!digit_.isEmpty()) setLabel(digit_);
    dim_.onChange([this] { update(); });
    downT_.onChange([this] { update(); });
}

void PinKey::setStrong(bool strong) {
    if (strong_ == strong) return;
    strong_ = strong;
    update();
}

void PinKey::setDim(bool dim) {
    const double to = dim ? 0.35 : 1.0;
    if (dim_.target() == to && !dim_.running() && dim_.value() == to) return;
    if (motion::motionStill()) dim_.jumpTo(to);
    else dim_.animateTo(to, PinPad::kDim, motion::easeOut);
}

void PinKey::paintContent(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
    if (pressed() != wasDown_) {
        wasDown_ = pressed();
        if (motion::motionStill()) downT_.jumpTo(wasDown_ ? 1.0 : 0.0);
        else downT_.animateTo(wasDown_ ? 1.0 : 0.0, Millis{140}, motion::easeOut);
    }
    if (!icon_.isEmpty()) {
        p.setOpacity(dim_.value());
        const double size = strong_ ? 26 : 22;
        const QRectF iconBox(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
        paintStrokeIcon(p, iconBox, icon_, strong_ ? VeskColors::amber() : VeskColors::text2(), 1.8);
        return;
    }
    const double t = downT_.value();
    p.setPen(QPen(padMixed(VeskColors::line(), VeskColors::amber(), t), 0.6));
    p.setBrush(padMixed(VeskColors::surface2(), withOpacity(VeskColors::amber(), 0.18), t));
    p.drawEllipse(box);
    const VeskTextStyle style = VeskType::serif(27, {.color = VeskColors::text(), .height = 1.0, .weight = 300});
    p.setFont(style.font());
    p.setPen(style.color);
    p.drawText(box, Qt::AlignCenter, digit_);
}

PinPad::PinPad(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("pinPad");
    setFocusPolicy(Qt::StrongFocus);
    setLayoutDirection(Qt::LeftToRight);
    for (int i = 0; i < 9; ++i) keys_[std::size_t(i)] = new PinKey(QString::number(i + 1), {}, this);
    keys_[9] = new PinKey({}, icons::check(), this);
    keys_[10] = new PinKey("0", {}, this);
    keys_[11] = new PinKey({}, padBackspace(), this);
    keys_[9]->setLabel(padText(l10n().commonDone()));
    keys_[11]->setLabel(padText(l10n().commonDelete()));
    for (PinKey* k : keys_) k->setHoverWash(true);
    rewire();
}

QSize PinPad::sizeHint() const { return QSize(3 * kKeyWidth, 4 * kKeyHeight + 2 * kLastRowSpace); }

void PinPad::resizeEvent(QResizeEvent*) {
    const int left = (width() - 3 * kKeyWidth) / 2;
    for (int i = 0; i < 12; ++i) {
        const int row = i / 3, column = i % 3;
        const int top = row * kKeyHeight + (row == 3 ? kLastRowSpace : 0);
        keys_[std::size_t(i)]->move(left + column * kKeyWidth + (kKeyWidth - kCircle) / 2,
                                    top + (kKeyHeight - kCircle) / 2);
    }
}

void PinPad::setCanSubmit(bool can) {
    if (canSubmit_ == can) return;
    canSubmit_ = can;
    rewire();
}

void PinPad::setTakesInput(bool takes) {
    if (takes_ == takes) return;
    takes_ = takes;
    rewire();
}

void PinPad::rewire() {
    for (int i = 0; i < 12; ++i) {
        PinKey* k = keys_[std::size_t(i)];
        PressScale::Action tap;
        if (i == 9) {
            if (takes_ && canSubmit_) tap = [this] { if (actions_.onSubmit) actions_.onSubmit(); };
        } else if (i == 11) {
            if (takes_) tap = [this] { if (actions_.onBack) actions_.onBack(); };
        } else if (takes_) {
            tap = [this, digit = k->digit()] { if (actions_.onDigit) actions_.onDigit(digit); };
        }
        k->setTap(std::move(tap));
    }
    keys_[9]->setStrong(canSubmit_);
    keys_[9]->setDim(!canSubmit_);
}

void PinPad::keyPressEvent(QKeyEvent* e) {
    if (!takes_) {
        e->ignore();
        return;
    }
    if (const auto digit = padDigitOf(e)) {
        if (actions_.onDigit) actions_.onDigit(*digit);
    } else if (e->key() == Qt::Key_Backspace) {
        if (actions_.onBack) actions_.onBack();
    } else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (canSubmit_ && actions_.onSubmit) actions_.onSubmit();
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

void PinPad::showEvent(QShowEvent*) {
    if (shownOnce_ || !grabFocus_) return;
    shownOnce_ = true;
    motion::FrameClock::instance().afterFrame([self = QPointer<PinPad>(this)] {
        if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
    });
}

PinDots::PinDots(QWidget* parent) : QWidget(parent) {
    setObjectName("pinDots");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (auto& f : fill_) f.onChange([this] { update(); });
    respeak();
}

int PinDots::shownDots() const { return std::clamp(std::max(minDots_, count_), minDots_, kMostDots); }

void PinDots::setCount(int count) {
    count = std::max(0, count);
    const int before = count_;
    count_ = count;
    for (int i = 0; i < kMostDots; ++i) {
        const bool was = i < before, now = i < count_;
        if (was == now) continue;
        if (motion::motionStill()) fill_[std::size_t(i)].jumpTo(now ? 1.0 : 0.0);
        else if (now) fill_[std::size_t(i)].run(0.0, 1.0, kFill, motion::easeOutBack);
        else fill_[std::size_t(i)].run(fill_[std::size_t(i)].value(), 0.0, kFill, [](double t) { return t * t * t; });
    }
    updateGeometry();
    respeak();
    update();
}

void PinDots::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void PinDots::setError(bool error) {
    error_ = error;
    update();
}

void PinDots::setMinDots(int minDots) {
    minDots_ = std::clamp(minDots, 4, kMostDots);
    updateGeometry();
    update();
}

void PinDots::setLetters(bool letters) {
    letters_ = letters;
    respeak();
}

void PinDots::respeak() {
    setAccessibleName(padText(l10n().pinsYourPin()));
    setAccessibleDescription(QString::fromStdString(letters_ ? l10n().a11yPassChars(count_)
                                                             : l10n().a11yPinDigits(count_)));
}

QSize PinDots::sizeHint() const {
    const int n = shownDots();
    const int space = n < 9 ? 11 : 5;
    return QSize(n * (16 + 2 * space), 16 + 2 * 10);
}

double PinDots::shakeOffset() const {
    if (!shake_ || motion::motionStill()) return 0;
    const double v = shake_->value();
    return std::sin(6 * M_PI * v) * 9 * (1 - v);
}

void PinDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = shownDots();
    const int space = n < 9 ? 11 : 5;
    const double rowWidth = n * (16 + 2 * space);
    const double left = (width() - rowWidth) / 2 + shakeOffset();
    const double middle = height() / 2.0;
    const QColor fill = error_ ? VeskColors::rose() : (tint_.isValid() ? tint_ : VeskColors::amber());
    for (int i = 0; i < n; ++i) {
        const QPointF c(left + space + 8 + i * (16 + 2 * space), middle);
        p.setPen(QPen(VeskColors::line2(), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 6.5, 6.5);
        const double s = fill_[std::size_t(i)].value();
        if (s <= 0) continue;
        QRadialGradient glow(c, 7 + 10);
        glow.setColorAt(0.0, withOpacity(fill, 0.45));
        glow.setColorAt(1.0, withOpacity(fill, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, (7 + 10) * std::min(s, 1.0), (7 + 10) * std::min(s, 1.0));
        p.setBrush(fill);
        p.drawEllipse(c, 7 * s, 7 * s);
    }
}

}  // namespace zenfa::kit
