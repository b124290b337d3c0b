// Lit words: the ranges a query matches after folding, the snippet around
// the first match, and the painted text with its lit words and ellipsis.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/kit/lit_text.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

struct RangeCase {
    const char* text;
    const char* query;
    std::vector<LitRange> want;
};

TEST(LitText, RangesMatchFoldedTermsAndMerge) {
    const RangeCase cases[] = {
        {"Straße", "STRASSE", {{0, 6}}},               // a fold that grows maps back onto the one letter
        {"café au lait", "cafe", {{0, 4}}},           // accents fold away
        {"cafe\u0301 x", "cafe", {{0, 5}}},           // a combining mark inside the lit range
        {"abc", "ab bc", {{0, 3}}},                   // overlapping hits of two terms merge
        {"abab", "ab", {{0, 4}}},                     // touching hits merge
        {"\U0001F600 hi", "hi", {{3, 5}}},            // positions count UTF-16 units
        {"Ёлка", "елка", {{0, 4}}},
        {"東京タワー", "京タ", {{1, 3}}},
        {"nothing here", "?!", {}},                   // no usable term
        {"", "a", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchRanges(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.want) << c.text;
}

TEST(LitText, SnippetCutsAroundTheFirstMatchAtAWord) {
    // Short texts stay whole, with line breaks made blanks.
    EXPECT_EQ(snippet("a\nb", {{2, 3}}).text, "a b");
    const QString filler = QString("word ").repeated(30);  // 150 units
    // Without ranges: the first 140 units and "…".
    const Snippet plain = snippet(filler + "x", {});
    EXPECT_EQ(plain.text, filler.left(140) + QChar(0x2026));
    // A match at 100: the window starts after the first blank at or after 72 (at 74, so 75).
    const Snippet cut = snippet(filler, {{100, 104}});
    EXPECT_TRUE(cut.text.startsWith(QChar(0x2026)));
    EXPECT_EQ(cut.text.mid(1, 4), "word");
    ASSERT_EQ(cut.ranges.size(), 1u);
    EXPECT_EQ(cut.ranges[0], LitRange(100 - 75 + 1, 104 - 75 + 1));
    EXPECT_TRUE(cut.text.endsWith(QChar(0x2026)) == (75 + 140 < filler.size()));
}

QImage paintLit(bool light) {
    VeskColors::setLight(light);
    QImage img(QSize(220, 80), QImage::Format_ARGB32_Premultiplied);
    img.fill(VeskColors::surface());
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QString text = "Bring the lantern tonight, the porch lantern is still on and waiting for us";
    const LitStyle style{VeskType::sans({.size = 13}).font(), VeskColors::text(), VeskColors::amberText(), 2};
    paintLitText(p, QRectF(6, 6, 208, 40), text, matchRanges(text, "lantern"), style);
    const QString arabic = QString::fromUtf8("مصباح في الشرفة");
    paintLitText(p, QRectF(6, 52, 208, 20), arabic, matchRanges(arabic, QString::fromUtf8("الشرفة")),
                 {style.font, style.plain, style.lit, 1, Qt::RightToLeft});
    p.end();
    return img;
}

TEST(LitText, LitWordsAreBoldInTheAccentAndLongTextEndsInAnEllipsis) {
    const QString text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
    const LitStyle two{VeskType::sans({.size = 13}).font(), Qt::white, Qt::red, 2};
    EXPECT_EQ(litTextHeight(text, two, 120), litTextHeight("x", {two.font, {}, {}, 1}, 120) * 2);
    for (bool light : {false, true})
        test::expectLooksLikeReference(paintLit(light), test::sourceFolder("tests/widgets/kit/reference"),
                                       QString("lit-text-%1").arg(light ? "light" : "dark"));
    VeskColors::setLight(false);
}

}  // namespace
