// The developer chat's choice note and the points of its sheet: pictures of
// both choices, the locked note, and a point, in both palettes.
#include <gtest/gtest.h>

#include <QImage>

#include "widgets/kit/dev_note.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

TEST(DevNoteKit, PicturesOfBothChoicesInBothPalettes) {
    setUpVeskFonts();
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        QWidget box;
        box.setAttribute(Qt::WA_DontShowOnScreen);
        auto* words = new kit::DevNote(false, false, {}, {}, &box);
        auto* anon = new kit::DevNote(true, false, {}, {}, &box);
        auto* locked = new kit::DevNote(true, true, {}, {}, &box);
        auto* who = new kit::DevWhoLine(kit::icons::mask(), "Anonymously, a new name and keys for this chat only.", &box);
        int y = 0;
        for (QWidget* w : std::initializer_list<QWidget*>{words, anon, locked, who}) {
            const int h = w->heightForWidth(360);
            w->setGeometry(0, y, 360, h);
            y += h;
        }
        box.resize(360, y);
        box.show();
        QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::surface());
        box.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "dev-note-light" : "dev-note-dark");
        // A locked pill takes no tap.
        EXPECT_FALSE(locked->pill().hasTap());
        EXPECT_FALSE(locked->back()->hasTap());
    }
    VeskColors::setLight(false);
}

}  // namespace
}  // namespace zenfa::test
