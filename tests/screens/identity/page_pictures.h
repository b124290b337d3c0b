// The identity pages drawn in both palettes against their references.
#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QWidget>

#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::test {

// Makes the page afresh under each palette and compares it with "<name>-dark"
// and "<name>-light".
inline void expectPageInBothPalettes(const std::function<std::unique_ptr<QWidget>()>& make, const QString& name) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        auto page = make();
        QImage shot(page->size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
        page->render(&shot);
        expectLooksLikeReference(shot, sourceFolder("tests/screens/identity/reference"),
                                 QString("%1-%2").arg(name, light ? "light" : "dark"));
    }
    VeskColors::setLight(false);
}

}  // namespace zenfa::test
