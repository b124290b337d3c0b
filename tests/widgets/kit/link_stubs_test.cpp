// The link and place stubs under a bubble's text: the bubble grows by them,
// the meta row stays under them, and pictures in both palettes on both sides;
// and the lines told between rows, which wrap and grow with their text.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/thread_lines.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

kit::BubbleLook stubbed(bool out) {
    kit::BubbleLook l;
    l.text = out ? "Here it is https://example.org/a" : "Meet here geo:0,0?q=48.2,16.3(Old Town Square)";
    l.out = out;
    l.time = "09:41";
    l.mark = out ? kit::BubbleMark::sent : kit::BubbleMark::none;
    if (out) {
        l.link = kit::LinkStubLook{"https://example.org/a", "example.org", "A long title of the page that was fetched",
                                   "Fetched over Tor · by your device", true};
    } else {
        l.place = kit::PlaceStubLook{"geo:48.2,16.3?q=48.2,16.3", "Old Town Square", true, "48.2, 16.3", false};
        l.link = kit::LinkStubLook{"https://example.org", "example.org", "", "", false};
    }
    return l;
}

TEST(LinkStubs, TheBubbleGrowsByItsStubsAndKeepsItsMetaRowUnderThem) {
    setUpVeskFonts();
    for (bool out : {true, false}) {
        SCOPED_TRACE(out ? "own" : "theirs");
        kit::BubbleLook plain = stubbed(out);
        plain.link.reset();
        plain.place.reset();
        const kit::BubbleBox without = kit::measureBubble(plain, 400);
        const kit::BubbleBox with = kit::measureBubble(stubbed(out), 400);
        EXPECT_GT(with.box.height(), without.box.height() + 30);
        EXPECT_GE(with.box.width() - 24, kit::kStubMinWidth);
        ASSERT_FALSE(with.linkBox.isEmpty());
        EXPECT_GT(with.linkBox.top(), with.textBox.bottom());
        EXPECT_TRUE(with.box.contains(with.linkBox));
        if (!out) {
            ASSERT_FALSE(with.placeBox.isEmpty());
            EXPECT_GT(with.placeBox.top(), with.linkBox.bottom());
            EXPECT_TRUE(with.box.contains(with.placeBox));
        }
    }
}

TEST(LinkStubs, PicturesOfBothStubsOnBothSides) {
    setUpVeskFonts();
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        const kit::BubbleBox a = kit::measureBubble(stubbed(true), 360);
        kit::BubbleBox b = kit::measureBubble(stubbed(false), 360);
        QImage img(360, a.height + b.height, QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::surface());
        QPainter p(&img);
        kit::paintBubble(p, stubbed(true), a);
        p.translate(0, a.height);
        kit::paintBubble(p, stubbed(false), b);
        p.end();
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "link-stubs-light" : "link-stubs-dark");
    }
    VeskColors::setLight(false);
}

TEST(ThreadLines, ALongLineWrapsWithinTheRowAndPicturesInBothPalettes) {
    setUpVeskFonts();
    const QString shortLine = "Messages in this chat now use post-quantum encryption";
    const QString longLine = shortLine + ", and Mara's device started a new secure session after a restore";
    EXPECT_GT(kit::threadLineHeight(longLine, 320), kit::threadLineHeight(shortLine, 320));
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        const int a = kit::threadLineHeight(shortLine, 360), b = kit::threadLineHeight("Mara linked a new device", 360);
        QImage img(360, a + b, QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::ink());
        QPainter p(&img);
        kit::paintThreadLine(p, QRect(0, 0, 360, a), kit::ThreadLineIcon::lock, shortLine);
        kit::paintThreadLine(p, QRect(0, a, 360, b), kit::ThreadLineIcon::devices, "Mara linked a new device");
        p.end();
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "thread-lines-light" : "thread-lines-dark");
    }
    VeskColors::setLight(false);
}

}  // namespace
}  // namespace zenfa::test
