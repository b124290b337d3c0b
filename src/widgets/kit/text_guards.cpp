// Written direction and the shift-tap guard.
#include "widgets/kit/text_guards.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace zenfa::kit {

std::optional<Qt::LayoutDirection> writtenDir(const QString& text) {
    const auto units = text.toUcs4();
    for (char32_t cp : units) {
        const QChar::Direction d = QChar::direction(cp);
        if (d == QChar::DirR || d == QChar::DirAL) return Qt::RightToLeft;
        if (QChar::isLetter(cp)) return Qt::LeftToRight;
    }
    return std::nullopt;
}

namespace {
template <typename Field>
void applyDir(Field* field, const QString& text, std::optional<Qt::LayoutDirection>& last) {
    const auto d = writtenDir(text);
    if (d == last) return;  // same direction: no rebuild
    last = d;
    if (d) field->setLayoutDirection(*d);
    else field->unsetLayoutDirection();
}
}  // namespace

void followWrittenDir(QLineEdit* field) {
    auto last = std::make_shared<std::optional<Qt::LayoutDirection>>(std::nullopt);
    applyDir(field, field->text(), *last);
    QObject::connect(field, &QLineEdit::textChanged, field, [field, last](const QString& t) { applyDir(field, t, *last); });
}

void followWrittenDir(QPlainTextEdit* field) {
    auto last = std::make_shared<std::optional<Qt::LayoutDirection>>(std::nullopt);
    applyDir(field, field->toPlainText(), *last);
    QObject::connect(field, &QPlainTextEdit::textChanged, field,
                     [field, last] { applyDir(field, field->toPlainText(), *last); });
}

ShiftTapGuard::ShiftTapGuard(QWidget* field) : QObject(field) { field->installEventFilter(this); }

ShiftTapGuard* ShiftTapGuard::install(QWidget* field) { return new ShiftTapGuard(field); }

bool ShiftTapGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() != Qt::LeftButton || !(m->modifiers() & Qt::ShiftModifier)) return false;
    ++presses_;
    // Deliver the press without Shift, so the field places a caret at the tap.
    QMouseEvent plain(m->type(), m->position(), m->scenePosition(), m->globalPosition(), m->button(), m->buttons(),
                      m->modifiers() & ~Qt::ShiftModifier, m->pointingDevice());
    watched->removeEventFilter(this);
    QApplication::sendEvent(watched, &plain);
    watched->installEventFilter(this);
    return true;
}

}  // namespace zenfa::kit
