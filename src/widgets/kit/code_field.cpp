#include "widgets/kit/code_field.h"

#include <cmath>
#include <numbers>

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include "app/contacts/pair_codes.h"
#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

constexpr double kCodeCorner = 12;
constexpr int kCodePadY = 12;

QFont codeFieldFont() { return monoFont(28, 600, 0.14); }

}  // namespace

CodeField::CodeField(QWidget* parent) : QWidget(parent) {
    setLayoutDirection(Qt::LeftToRight);
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setAlignment(Qt::AlignCenter);
    line_->setLayoutDirection(Qt::LeftToRight);
    line_->setPlaceholderText("00 000 000");
    line_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                               Qt::ImhSensitiveData);
    line_->setFont(codeFieldFont());
    line_->setAttribute(Qt::WA_MacShowFocusRect, false);
    line_->installEventFilter(this);
    restyle();
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const PairCodeEdit edit = PairCodeFormatter::formatEditUpdate(last_.toStdString(), typed.toStdString());
        last_ = QString::fromStdString(edit.text);
        if (line_->text() != last_) line_->setText(last_);
        line_->setCursorPosition(int(last_.size()));
        if (changed_) changed_();
    });
    connect(line_, &QLineEdit::returnPressed, this, [this] {
        if (submit_) submit_();
    });
    shake_.onChange([this] { place(); });
    setFocusProxy(line_);
}

QString CodeField::text() const { return line_->text(); }

void CodeField::setText(const QString& text) {
    last_ = QString::fromStdString(PairCodeFormatter::formatEditUpdate({}, text.toStdString()).text);
    line_->setText(last_);
    line_->setCursorPosition(int(last_.size()));
}

void CodeField::setWarned(bool warned) {
    if (warned_ == warned) return;
    warned_ = warned;
    update();
}

double CodeField::shakeOffset(double v) { return std::sin(6 * std::numbers::pi * v) * 10 * (1 - v); }

double CodeField::shiftNow() const { return shake_.running() ? shakeOffset(shake_.value()) : 0.0; }

void CodeField::nudge() {
    if (motion::motionStill()) return;
    shake_.run(0, 1, kShake);
}

QColor CodeField::outlineNow() const {
    if (focused_) return withOpacity(VeskColors::amber(), 0.7);
    if (warned_) return withOpacity(VeskColors::roseText(), 0.6);
    return VeskColors::line();
}

QSize CodeField::sizeHint() const { return {280, QFontMetrics(codeFieldFont()).height() + 2 * kCodePadY + 4}; }

void CodeField::place() {
    line_->setGeometry(rect().adjusted(12, kCodePadY, -12, -kCodePadY).translated(int(std::lround(shiftNow())), 0));
    update();
}

void CodeField::restyle() {
    QPalette pal = line_->palette();
    if (pal.color(QPalette::Text) == VeskColors::text() && pal.color(QPalette::PlaceholderText) == VeskColors::text2())
        return;
    pal.setColor(QPalette::Text, VeskColors::text());
    pal.setColor(QPalette::PlaceholderText, VeskColors::text2());
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, withOpacity(VeskColors::amber(), 0.3));
    line_->setPalette(pal);
}

void CodeField::resizeEvent(QResizeEvent*) { place(); }

void CodeField::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) restyle();
    QWidget::changeEvent(e);
}

bool CodeField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == line_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void CodeField::paintEvent(QPaintEvent*) {
    // The editor's colours follow the palette shown now.
    restyle();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5).translated(shiftNow(), 0);
    p.setPen(QPen(outlineNow(), 1));
    p.setBrush(isEnabled() ? VeskColors::surface2() : withOpacity(VeskColors::surface2(), 0.6));
    p.drawRoundedRect(box, kCodeCorner, kCodeCorner);
}

}  // namespace zenfa::kit
