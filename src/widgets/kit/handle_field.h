// A text field in a box with 12 px corners, for short typed names and lines:
// an optional prefix in the accent (mono 14) before the text, mono 14 text
// with a muted hint, a maximum length and a fixed number of lines. The border
// is the accent at 70 % while the field has focus and the line colour
// otherwise, easing over 200 ms (at once when motion is still). With a prefix
// the row runs left to right whatever the language.
#pragma once

#include <functional>

#include <QWidget>

#include "widgets/motion/frame_clock.h"

class QLineEdit;
class QPlainTextEdit;
class QLabel;

namespace zenfa::kit {

class HandleField : public QWidget {
public:
    HandleField(const QString& hint, const QString& prefix = {}, int maxLength = 20, int lines = 1,
                QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text and puts the cursor at its end.
    void setText(const QString& text);
    // Called with the text after every change the user or setText makes.
    void setOnChanged(std::function<void(const QString&)> changed) { changed_ = std::move(changed); }
    bool focused() const { return focused_; }
    QColor borderNow() const;
    QWidget* editor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed();
    int maxLength_, lines_;
    QLabel* prefix_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* box_ = nullptr;
    bool focused_ = false;
    std::function<void(const QString&)> changed_;
    motion::Motion focusT_{0.0};
};

}  // namespace zenfa::kit
