// A view around a single secret field (the private QR maker's secret) that
// keeps the window secure while it exists, as the PIN screens do.
#pragma once

#include <QWidget>

#include "app/lock/pass_rules.h"

namespace zenfa {

class PinShieldBox : public QWidget {
    Q_OBJECT
public:
    explicit PinShieldBox(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    PinShield shield_;
    QWidget* child_;
};

}  // namespace zenfa
