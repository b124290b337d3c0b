// Marks the chat row whose conversation the right pane shows: a backdrop with
// an accent bar at its start edge behind the row, lit only in two panes.
#pragma once

#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class WideMark : public QWidget {
public:
    WideMark(QString id, QWidget* row, QWidget* parent = nullptr);
    bool lit() const;
    double backdrop() const { return shown_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    QString id_;
    motion::Motion shown_{0.0};
};

}  // namespace zenfa::kit
