#include "widgets/kit/handle_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {
namespace {

constexpr double kFieldCorner = 12;
constexpr int kFieldPadX = 14, kFieldPadY = 10;

QColor borderMix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor alphaOf(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

void styleFieldEditor(QWidget* editor, const QFont& font) {
    editor->setFont(font);
    QPalette pal = editor->palette();
    pal.setColor(QPalette::Text, VeskColors::text());
    pal.setColor(QPalette::PlaceholderText, VeskColors::text3());
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, alphaOf(VeskColors::amber(), 0.3));
    editor->setPalette(pal);
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
}

}  // namespace

HandleField::HandleField(const QString& hint, const QString& prefix, int maxLength, int lines, QWidget* parent)
    : QWidget(parent), maxLength_(maxLength), lines_(std::max(1, lines)) {
    const QFont font = VeskType::mono(14, MonoArgs{VeskColors::text(), 0.0, 400}).font();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kFieldPadX, kFieldPadY, kFieldPadX, kFieldPadY);
    row->setSpacing(2);
    if (!prefix.isEmpty()) {
        setLayoutDirection(Qt::LeftToRight);
        prefix_ = new QLabel(prefix, this);
        prefix_->setFont(VeskType::mono(14, MonoArgs{VeskColors::amber(), 0.0, 500}).font());
        QPalette pal = prefix_->palette();
        pal.setColor(QPalette::WindowText, VeskColors::amber());
        prefix_->setPalette(pal);
        row->addWidget(prefix_, 0, lines_ == 1 ? Qt::AlignVCenter : Qt::AlignTop);
    }
    if (lines_ == 1) {
        line_ = new QLineEdit(this);
        line_->setFrame(false);
        line_->setPlaceholderText(hint);
        line_->setMaxLength(maxLength_);
        styleFieldEditor(line_, font);
        if (prefix_) line_->setLayoutDirection(Qt::LeftToRight);
        connect(line_, &QLineEdit::textChanged, this, [this] { changed(); });
        line_->installEventFilter(this);
        row->addWidget(line_, 1);
    } else {
        box_ = new QPlainTextEdit(this);
        box_->setFrameStyle(QFrame::NoFrame);
        box_->setPlaceholderText(hint);
        box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box_->document()->setDocumentMargin(0);
        styleFieldEditor(box_, font);
        box_->viewport()->setAutoFillBackground(false);
        box_->setFixedHeight(QFontMetrics(font).lineSpacing() * lines_ + 2);
        connect(box_, &QPlainTextEdit::textChanged, this, [this] { changed(); });
        box_->installEventFilter(this);
        row->addWidget(box_, 1);
    }
    focusT_.onChange([this] { update(); });
}

QWidget* HandleField::editor() const { return line_ ? static_cast<QWidget*>(line_) : box_; }

QString HandleField::text() const { return line_ ? line_->text() : box_->toPlainText(); }

void HandleField::setText(const QString& text) {
    if (line_) {
        line_->setText(text.left(maxLength_));
        line_->setCursorPosition(static_cast<int>(line_->text().size()));
    } else {
        box_->setPlainText(text.left(maxLength_));
        box_->moveCursor(QTextCursor::End);
    }
}

void HandleField::changed() {
    if (box_ && box_->toPlainText().size() > maxLength_) {
        // A multi-line box has no length limit of its own: what goes past it is cut.
        const QSignalBlocker block(box_);
        box_->setPlainText(box_->toPlainText().left(maxLength_));
        box_->moveCursor(QTextCursor::End);
    }
    if (changed_) changed_(text());
}

bool HandleField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        focused_ = event->type() == QEvent::FocusIn;
        focusT_.animateTo(focused_ ? 1.0 : 0.0, motion::stillOr(Millis{200}), motion::easeInOut);
    }
    return QWidget::eventFilter(watched, event);
}

QColor HandleField::borderNow() const {
    return borderMix(VeskColors::line(), alphaOf(VeskColors::amber(), 0.7), focusT_.value());
}

QSize HandleField::sizeHint() const {
    const QFont font = VeskType::mono(14).font();
    const int h = QFontMetrics(font).lineSpacing() * lines_ + 2 * kFieldPadY + 4;
    return {240, h};
}

void HandleField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFieldCorner, kFieldCorner);
    p.fillPath(box, VeskColors::surface2());
    p.setPen(QPen(borderNow(), 1));
    p.drawPath(box);
}

}  // namespace zenfa::kit
