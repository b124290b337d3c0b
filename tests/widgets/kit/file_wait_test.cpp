// The card of a received file that is not here yet: its ring never shows
// less than a sliver once the file moves, a card without a name stands boxed
// under its fallback title, the bubble grows by the card, and pictures of the
// three states in both palettes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/file_wait.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::test {
namespace {

kit::BubbleLook waiting(kit::WaitMarkState state, double share, const QString& name, const QString& line) {
    kit::BubbleLook l;
    l.time = "09:41";
    l.wait = kit::WaitCardLook{name, "Photo", line, state, share};
    return l;
}

TEST(FileWaitCard, TheRingShowsASliverOnceTheFileMovesAndTheCardFitsItsBubble) {
    setUpVeskFonts();
    EXPECT_EQ(kit::waitRingShare(kit::WaitMarkState::asks, 0.5), 0);
    EXPECT_DOUBLE_EQ(kit::waitRingShare(kit::WaitMarkState::coming, 0), 0.03);
    EXPECT_DOUBLE_EQ(kit::waitRingShare(kit::WaitMarkState::paused, 0.4), 0.4);
    EXPECT_DOUBLE_EQ(kit::waitRingShare(kit::WaitMarkState::coming, 1.7), 1.0);
    const kit::WaitCardLook named{"report.pdf", "Photo", "2.0 MB · Tap to get it", kit::WaitMarkState::asks, 0};
    kit::WaitCardLook nameless = named;
    nameless.name.clear();
    // The nameless card carries its own padding; both stay within 260 px.
    EXPECT_GT(kit::measureWaitCard(nameless, 400).height(), kit::measureWaitCard(named, 400).height());
    EXPECT_LE(kit::measureWaitCard(named, 1000).width(), kit::kWaitCardMost);
    const kit::BubbleBox b = kit::measureBubble(waiting(kit::WaitMarkState::asks, 0, "report.pdf", named.line), 400);
    ASSERT_FALSE(b.waitBox.isEmpty());
    EXPECT_TRUE(b.box.contains(b.waitBox));
    EXPECT_GE(b.waitBox.height(), kit::kWaitMark);
}

TEST(FileWaitCard, PicturesOfTheThreeStatesInBothPalettes) {
    setUpVeskFonts();
    const kit::BubbleLook looks[] = {
        waiting(kit::WaitMarkState::asks, 0, "holiday-photos.zip", "48.2 MB · Tap to get it"),
        waiting(kit::WaitMarkState::coming, 0.42, "holiday-photos.zip", "Receiving · 20.2 MB of 48.2 MB"),
        waiting(kit::WaitMarkState::paused, 0.42, "", "Paused · 20.2 MB of 48.2 MB"),
    };
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        int height = 0;
        for (const auto& l : looks) height += kit::measureBubble(l, 360).height;
        QImage img(360, height, QImage::Format_ARGB32_Premultiplied);
        img.fill(VeskColors::surface());
        QPainter p(&img);
        for (const auto& l : looks) {
            const kit::BubbleBox b = kit::measureBubble(l, 360);
            kit::paintBubble(p, l, b);
            p.translate(0, b.height);
        }
        p.end();
        expectLooksLikeReference(img, sourceFolder("tests/widgets/kit/reference"),
                                 light ? "file-wait-light" : "file-wait-dark");
    }
    VeskColors::setLight(false);
}

}  // namespace
}  // namespace zenfa::test
