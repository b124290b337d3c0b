#include "screens/lock/pin_shield.h"

#include <QVBoxLayout>

namespace zenfa {

std::function<void(bool)>& screenSecureHook() {
    static std::function<void(bool)> hook;
    return hook;
}

void SecureRequests::request(bool on) {
    if (on) ++count_;
    else if (count_ > 0) --count_;
    if (apply_) apply_(count_ > 0);
}

PinShield::PinShield() : hook_(screenSecureHook()) {
    if (hook_) hook_(true);
}

PinShield::~PinShield() {
    if (hook_) std::exchange(hook_, nullptr)(false);
}

PinShieldBox::PinShieldBox(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child_);
}

}  // namespace zenfa
