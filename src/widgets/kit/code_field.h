// The field a pair code is typed into: eight digits in the monospaced face at
// 28, centred and always left to right, grouped as "00 000 000" (its hint),
// on the second surface in a box with 12 px corners. Only digits are kept
// (digits of other scripts turn into ASCII), the caret stays at the end. The
// outline is the line colour, rose at 60 % while warned, the accent at 70 %
// while focused. A nudge shakes it sideways: three swings dying down from 10
// px to nothing in 420 ms (none when motion is still).
#pragma once

#include <functional>

#include <QWidget>

#include "widgets/motion/frame_clock.h"

class QLineEdit;

namespace zenfa::kit {

class CodeField : public QWidget {
public:
    static constexpr Millis kShake{420};

    explicit CodeField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setWarned(bool warned);
    bool warned() const { return warned_; }
    void setOnChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    void setOnSubmit(std::function<void()> submit) { submit_ = std::move(submit); }
    void nudge();
    bool shaking() const { return shake_.running(); }
    // The sideways shift at shake value v (0 to 1).
    static double shakeOffset(double v);
    double shiftNow() const;
    QColor outlineNow() const;
    QLineEdit* editor() const { return line_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void restyle();
    QLineEdit* line_;
    QString last_;
    bool warned_ = false, focused_ = false;
    std::function<void()> changed_, submit_;
    motion::Motion shake_{1.0};
};

}  // namespace zenfa::kit
