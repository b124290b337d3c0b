#include "widgets/kit/composer_field.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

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

void ComposerField::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && enterSends_ && !(e->modifiers() & Qt::ShiftModifier)) {
        e->accept();
        emit submitted();
        return;
    }
    if (enter && (e->modifiers() & Qt::ShiftModifier)) {
        insertPlainText(QStringLiteral("\n"));
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void ComposerField::paintEvent(QPaintEvent* e) {
    QPlainTextEdit::paintEvent(e);
    if (!document()->isEmpty() || hint_.isEmpty()) return;
    QPainter p(viewport());
    p.setFont(font());
    p.setPen(VeskColors::text3());
    const QFontMetrics fm(font());
    const QRect r = viewport()->rect().adjusted(8, 6, -8, -6);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(hint_, Qt::ElideRight, r.width()));
}

}  // namespace zenfa::kit
