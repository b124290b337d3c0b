// Text field helpers: the written direction of the typed text, the shift-tap
// guard and the transparent text ground.
#pragma once

#include <optional>

#include <QObject>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zenfa::kit {

// The first right-to-left code point gives right-to-left, the first letter of
// any other script left-to-right; neither gives none.
std::optional<Qt::LayoutDirection> writtenDir(const QString& text);

// Gives a field the direction of the text typed into it (none: the surrounding one).
void followWrittenDir(QLineEdit* field);
void followWrittenDir(QPlainTextEdit* field);

// A tap with Shift held leaves a plain caret where the user tapped instead of
// extending the selection; drags that select are left alone.
class ShiftTapGuard : public QObject {
public:
    static ShiftTapGuard* install(QWidget* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ShiftTapGuard(QWidget* field);
    int presses_ = 0;
};

}  // namespace zenfa::kit
