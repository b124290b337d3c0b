#include "screens/lock/pin_shield.h"

#include <QVBoxLayout>

namespace zenfa {

PinShieldBox::PinShieldBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child_);
}

}  // namespace zenfa
