// The tag under a bubble that came through the developer chat: the bubble
// grows by one line for it, the tag stands under the meta row inside the
// box, and a picture in both palettes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/kit/chat_bubble.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

kit::BubbleLook tagged(bool tag) {
    kit::BubbleLook l;
    l.text = "The app crashes when I open a chat";
    l.time = "09:41";
    if (tag) l.viaTag = "Via developer chat";
    return l;
}

TEST(ViaTag, TheBubbleGrowsByTheTagUnderItsMetaRow) {
    setUpVeskFonts();
    const kit::BubbleBox with = kit::measureBubble(tagged(true), 400), without = kit::measureBubble(tagged(false), 400);
    EXPECT_TRUE(without.viaBox.isEmpty());
    ASSERT_FALSE(with.viaBox.isEmpty());
    EXPECT_GT(with.box.height(), without.box.height());
    EXPECT_TRUE(with.box.contains(with.viaBox));
    EXPECT_GT(with.viaBox.top(), with.textBox.bottom());
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        QImage img(400, with.height, QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::surface());
        QPainter p(&img);
        kit::paintBubble(p, tagged(true), with);
        p.end();
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"), light ? "via-tag-light" : "via-tag-dark");
    }
    VeskColors::setLight(false);
}

}  // namespace
}  // namespace zenfa::test
