// An indeterminate progress ring: a quarter arc turning once a second in
// the accent colour, standing still when motion is still.
#pragma once

#include <QTimer>
#include <QWidget>

namespace zenfa::kit {

class ProgressRing : public QWidget {
public:
    ProgressRing(int side, double stroke, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int side_;
    double stroke_;
    int turn_ = 0;  // sixteenths of a degree
    QTimer timer_;
};

}  // namespace zenfa::kit
