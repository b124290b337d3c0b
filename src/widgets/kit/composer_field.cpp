#include "widgets/kit/composer_field.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(VeskType::sans({.height = 1.35, .size = 15}).font());
    setTabChangesFocus(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, VeskColors::text());
    setPalette(pal);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(6);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fit();
        if (!taking_) emit edited(toPlainText());
    });
    fit();
}

void ComposerField::setHint(const QString& hint) {
    hint_ = hint;
    setAccessibleName(hint);
    viewport()->update();
}

void ComposerField::takeText(const QString& text) {
    taking_ = true;
    setPlainText(text);
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    taking_ = false;
}

QSize ComposerField::sizeHint() const {
    const QFontMetrics fm(font());
    const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, kMaxLines);
    return {200, lines * fm.lineSpacing() + 12 + 2};
}

void ComposerField::fit() {
    const QFontMetrics fm(font());
    const int lines = std::clamp(static_cast<int>(document()->size().height()), 1, kMaxLines);
    setFixedHeight(lines * fm.lineSpacing() + 12 + 2);
}

bool ComposerField::composing() const {
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void ComposerField::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    // Enter alone sends; held down it sends once. With Shift it breaks the
    // line; with Control, Alt or Meta, or while an input method composes,
    // the field takes it as it would.
    if (enter && enterSends_ && mods == Qt::NoModifier && !composing()) {
        e->accept();
        if (!e->isAutoRepeat()) emit submitted();
        return;
    }
    if (enter && (mods & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

double ComposerField::hintScale(double width, double height) const {
    const QFontMetricsF fm(hintFont());
    const double w = fm.horizontalAdvance(hint_), h = fm.height();
    if (w <= 0 || h <= 0) return 1.0;
    return std::min({width / w, height / h, 1.0});
}

QFont ComposerField::hintFont() const {
    QFont f = font();
    f.setPixelSize(14);
    return f;
}

void ComposerField::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (!document()->isEmpty() || hint_.isEmpty()) return;
    // The hint is never wrapped or cut: it shrinks to fit, held at the start
    // side, on the baseline of the typed text's first line.
    QPainter p(viewport());
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(viewport()->rect()).adjusted(8, 6, -8, -6);
    const QFont f = hintFont();
    const QFontMetricsF fm(f), typed(font());
    const double scale = hintScale(r.width(), r.height());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double w = fm.horizontalAdvance(hint_) * scale;
    const double baseline = r.top() + typed.ascent();
    p.translate(rtl ? r.right() - w : r.left(), baseline);
    p.scale(scale, scale);
    p.setFont(f);
    p.setPen(VeskColors::text3());
    p.drawText(QPointF(0, 0), hint_);
}

}  // namespace zenfa::kit
