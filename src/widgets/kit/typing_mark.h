// TypingMark: the three bouncing dots after the word "Typing". One 1200 ms
// cycle; each dot trails the one before by 0.18 of it and bounces during the
// first 0.4 of its own phase. Under reduced motion the dots stand still.
#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>

#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_type.h"

class QPainter;

namespace zenfa::kit {

inline constexpr Millis kTypingCycle{1200};

// Lift (0 to 1) of dot `i` at cycle value `v`.
double typingBounce(int i, double v);
// The row's size for dot diameter `dot`: three dots, two gaps of 0.7 dot, 2.4 dot high.
QSizeF typingMarkSize(double dot = 3.5);
// Paints the dots with their box's top-left at `at`; `v` none draws them still.
void paintTypingMark(QPainter& p, QPointF at, const QColor& color, std::optional<double> v, double dot = 3.5);
// The style of typing words at `size` in the accent's text tone.
VeskTextStyle typingStyle(double size, bool mono = false);

class TypingMark : public QWidget {
public:
    explicit TypingMark(std::optional<QColor> color = {}, double dot = 3.5, QWidget* parent = nullptr);
    bool ticking() const { return cycle_.running(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    std::optional<QColor> color_;
    double dot_;
    motion::Motion cycle_{0.0};
};

}  // namespace zenfa::kit
