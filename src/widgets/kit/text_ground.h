// The transparent surface that text fields, selection handles and ripples sit
// on; page routes, the wide pane's pages and the viewers put their pages on it.
#pragma once

#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class TextGround : public QWidget {
public:
    // Takes ownership of `child` and lays it over the whole ground.
    explicit TextGround(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The ground's shape is a rounded box; a new corner radius eases over 200 ms
    // (at once when motion is still). The ground itself draws nothing.
    void setCornerRadius(double radius);
    double cornerRadius() const { return radius_.value(); }

private:
    QWidget* child_;
    motion::Motion radius_{0.0};
};

}  // namespace zenfa::kit
