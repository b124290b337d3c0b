// The transparent text ground.
#include "widgets/kit/text_ground.h"

#include <QVBoxLayout>

namespace zenfa::kit {

TextGround::TextGround(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    // No colour and no shadow: whatever is behind shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    radius_.onChange([this] { update(); });
}

void TextGround::setCornerRadius(double radius) {
    if (radius == radius_.target() && (radius_.running() || radius_.value() == radius)) return;
    radius_.animateTo(radius, motion::stillOr(Millis{200}), motion::easeInOut);
}

}  // namespace zenfa::kit
