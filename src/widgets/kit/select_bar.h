// Picking several messages of a conversation: the bar that replaces the
// conversation's top bar while messages are picked (stop, the count, copy and
// forward), and the pick mark a picked row carries at its start.
#pragma once

#include <QStringList>
#include <QWidget>

#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

class QPainter;

namespace zenfa::kit {

class ChatRoundButton;

// One action of the bar: a 44 by 44 target with a 22 icon. Without an action
// it fades out (160 ms) in its place and takes no taps.
class SelectAction : public PressScale {
public:
    SelectAction(QStringList icon, const QString& label, QWidget* parent = nullptr);
    void setAction(Action tap);
    bool offered() const { return bool(action_); }
    double shownValue() const { return shown_.value(); }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    Action action_;
    motion::Motion shown_{0.0};
};

class SelectBar : public QWidget {
public:
    using Action = std::function<void()>;
    // `countText` writes the count line of a whole number ("3 selected").
    SelectBar(std::function<QString(std::int64_t)> countText, const QString& doneLabel, const QString& copyLabel,
              const QString& forwardLabel, Action done, QWidget* parent = nullptr);
    // The count runs from the shown number to the new one over 200 ms (at once when motion is still).
    void setCount(std::int64_t count);
    void setCopy(Action copy);
    void setForward(Action forward);
    // The count line drawn now.
    QString countLine() const;
    SelectAction& copyButton() { return *copy_; }
    SelectAction& forwardButton() { return *forward_; }
    ChatRoundButton& doneButton() { return *done_; }
    QSize sizeHint() const override { return {360, 56}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::function<QString(std::int64_t)> countText_;
    ChatRoundButton* done_ = nullptr;
    SelectAction* copy_ = nullptr;
    SelectAction* forward_ = nullptr;
    QWidget* countBox_ = nullptr;
    motion::Motion count_{0.0};
    bool counted_ = false;
};

// The pick mark of a row while picking: the row's ground in the light accent
// tone when picked (`v` from 0 to 1 eases it), and a 22 circle after a start
// padding of 10, filled with the accent and checked when picked, a muted ring
// otherwise. Answers the room the mark takes at the row's start.
int pickMarkRoom();
void paintPickMark(QPainter& p, const QRect& row, double v);

namespace icons {
const QStringList& forward();
}  // namespace icons

}  // namespace zenfa::kit
