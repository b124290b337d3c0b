// Painted, wrapping text blocks.
#include "widgets/kit/kit_text.h"

#include <QPainter>

#include "widgets/kit/kit_style.h"

namespace zenfa::kit {

KitText::KitText(const QString& text, QFont font, ColourRole color, int maxLines, double lineHeight, Qt::Alignment align,
                 QWidget* parent)
    : QWidget(parent), text_(text), font_(std::move(font)), color_(color), maxLines_(maxLines),
      lineHeight_(lineHeight), align_(align) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setAccessibleName(text);
}

void KitText::setColor(ColourRole color) {
    color_ = color;
    update();
}

void KitText::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

int KitText::heightForWidth(int w) const { return int(std::ceil(textHeight(text_, font_, w, maxLines_, lineHeight_))); }

QSize KitText::sizeHint() const { return QSize(int(textWidth(text_, font_)) + 1, heightForWidth(400)); }

void KitText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    Qt::Alignment a = align_;
    if (layoutDirection() == Qt::RightToLeft && (a & Qt::AlignLeft)) a = (a & ~Qt::AlignLeft) | Qt::AlignRight;
    drawText(p, QRectF(rect()), text_, font_, color_.now(), a | Qt::AlignTop, maxLines_, lineHeight_);
}

}  // namespace zenfa::kit
