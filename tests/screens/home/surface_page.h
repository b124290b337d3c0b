// The ground of the home's pictures: a page on the palette's surface with
// its views in a plain column, sized to them at the given width.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {

inline void putOnSurface(QWidget& page, QWidget* child, int width, QMargins margins = {}) {
    page.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, VeskColors::surface());
    page.setPalette(palette);
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(margins);
    box->addWidget(child);
    page.resize(width, page.sizeHint().height());
}

}  // namespace zenfa::test
