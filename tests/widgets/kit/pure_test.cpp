// Pure functions of the kit: path text, avatar numbers, bar steps, tip placement.
#include <gtest/gtest.h>

#include <QPainterPath>

#include "widgets/kit/avatar.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/key_ring.h"
#include "widgets/kit/path_text.h"

using namespace zenfa::kit;

namespace {
std::vector<QPointF> points(const QPainterPath& p) {
    std::vector<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i) out.push_back(p.elementAt(i));
    return out;
}
std::string errorOf(const QString& text) {
    try {
        parseSvgPath(text);
    } catch (const PathFormatError& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

TEST(PathText, ReadsLinesRelativeRepeatsAndCompactNumbers) {
    struct Case { const char* text; std::vector<QPointF> pts; };
    const Case cases[] = {
        {"M9 5l7 7-7 7", {{9, 5}, {16, 12}, {9, 19}}},
        {"M1 2 3 4", {{1, 2}, {3, 4}}},
        {"m1 2 3 4", {{1, 2}, {4, 6}}},
        {"M1.5.5h2V3", {{1.5, 0.5}, {3.5, 0.5}, {3.5, 3}}},
        {"M.258 24H2.33l-.929-1.329", {{0.258, 24}, {2.33, 24}, {1.401, 22.671}}},
    };
    for (const auto& c : cases) {
        const auto got = points(parseSvgPath(c.text));
        ASSERT_EQ(got.size(), c.pts.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), c.pts[i].x(), 1e-9) << c.text << " #" << i;
            EXPECT_NEAR(got[i].y(), c.pts[i].y(), 1e-9) << c.text << " #" << i;
        }
    }
    EXPECT_TRUE(parseSvgPath("").isEmpty());
    EXPECT_TRUE(parseSvgPath("  ,\n").isEmpty());
}

TEST(PathText, SmoothCurvesReflectOnlyAfterACurve) {
    // After "l" the first control point is the current point itself.
    const auto afterLine = points(parseSvgPath("M0 0l2 0s2 2 4 0"));
    EXPECT_EQ(afterLine[2], QPointF(2, 0));
    // After "c" it reflects the second control point (3, 2) through (4, 0).
    const auto afterCurve = points(parseSvgPath("M0 0c1 2 3 2 4 0s3 -2 4 0"));
    EXPECT_EQ(afterCurve[4], QPointF(5, -2));
}

TEST(PathText, ArcsWithCompactFlagsLandOnTheirEnds) {
    const QPainterPath compact = parseSvgPath("M2 5A1 1 0 014 5");
    EXPECT_EQ(compact.currentPosition(), QPointF(4, 5));
    // Sweep flag set: clockwise on the y-down grid, so the arc bulges upwards.
    EXPECT_LT(compact.boundingRect().top(), 4.5);
    const QPainterPath circle = parseSvgPath("M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8z");
    EXPECT_NEAR(circle.boundingRect().width(), 8, 0.05);
    EXPECT_NEAR(circle.boundingRect().height(), 8, 0.05);
}

TEST(PathText, ErrorsNameWhatWasExpected) {
    EXPECT_EQ(errorOf("5 5"), "command expected in 5 5");
    EXPECT_EQ(errorOf("M1\t2"), "number expected at 2 in M1\t2");
    EXPECT_EQ(errorOf("M0 0H1e-3"), "unsupported command e in M0 0H1e-3");
    EXPECT_EQ(errorOf("M0 0Q1 1 2 2"), "unsupported command Q in M0 0Q1 1 2 2");
    EXPECT_EQ(errorOf("M0 0A1 1 0 2 0 3 3"), "flag expected in M0 0A1 1 0 2 0 3 3");
    EXPECT_EQ(errorOf("M0 0A1 1 0 1"), "flag expected in M0 0A1 1 0 1");
    EXPECT_NE(errorOf("M-"), "no error");
    EXPECT_NE(errorOf("M0 0z 1 1"), "no error");  // never loops on numbers after a close
}

TEST(PathText, WritersGiveTheExactTexts) {
    EXPECT_EQ(svgRect(4, 5, 16, 14, 2.5),
              "M6.5 5.0h11.0a2.5 2.5 0 0 1 2.5 2.5v9.0a2.5 2.5 0 0 1 -2.5 2.5h-11.0a2.5 2.5 0 0 1 -2.5 -2.5"
              "v-9.0a2.5 2.5 0 0 1 2.5 -2.5z");
    EXPECT_EQ(svgRect(1, 2, 3, 4, 0), "M1.0 2.0h3.0v4.0h-3.0z");
    EXPECT_EQ(svgCircle(12, 12, 9), "M3.0 12.0a9.0 9.0 0 1 0 18.0 0a9.0 9.0 0 1 0 -18.0 0z");
    const QRectF box = parseSvgPath(svgRect(4, 5, 16, 14, 2.5)).boundingRect();
    EXPECT_NEAR(box.left(), 4, 1e-6);
    EXPECT_NEAR(box.bottom(), 19, 1e-6);
}

TEST(PathText, CacheReadsEachTextOnce) {
    const int before = pathReads();
    cachedPath("M3 3l1 1");
    cachedPath("M3 3l1 1");
    EXPECT_EQ(pathReads(), before + 1);
    EXPECT_THROW(cachedPath("Q"), PathFormatError);
    EXPECT_THROW(cachedPath("Q"), PathFormatError);  // not cached: fails every time
}

TEST(Avatar, NumbersAndSeedsPickTheirFaces) {
    EXPECT_EQ(autoFace(""), 530);
    EXPECT_EQ(autoFace("abc"), 1110);
    const FaceParts f = faceParts(1110);
    EXPECT_EQ(f.palette, 23);
    EXPECT_EQ(f.mark, 1);
    EXPECT_EQ(f.turn, 2);
    EXPECT_EQ(seedBytes("abc")[0], 44);
    EXPECT_EQ(initialsPalette("abc"), 20);
    EXPECT_EQ(initialsPalette("apple"), 20);
    EXPECT_EQ(initialsPalette(""), 0);
    EXPECT_EQ(avatarInitial(""), "?");
    EXPECT_EQ(avatarInitial("-x"), "?");
    EXPECT_EQ(avatarSmallInitials("quiet-red-fox"), "QRF");
    EXPECT_EQ(avatarSmallInitials("a--c"), "AC");
    EXPECT_EQ(seedBytes("").size(), 16u);
    const FaceParts same = faceParts(1152), zero = faceParts(0);
    EXPECT_EQ(same.palette, zero.palette);
    EXPECT_EQ(same.mark, zero.mark);
    const FaceParts neg = faceParts(-1);
    EXPECT_EQ(neg.palette, 23);
    EXPECT_EQ(neg.mark, 11);
    EXPECT_EQ(neg.turn, 3);
}

TEST(Bar, StepsInWholeTenthsAndSweepCrossesTheTrack) {
    EXPECT_DOUBLE_EQ(barStep(0.999), 0.9);
    EXPECT_DOUBLE_EQ(barStep(1.2), 1.0);
    EXPECT_DOUBLE_EQ(barStep(-0.1), 0.0);
    EXPECT_DOUBLE_EQ(VeskBar::sweepStart(100, 0), -32);
    EXPECT_DOUBLE_EQ(VeskBar::sweepStart(100, 1), 100);
}

TEST(HoverTip, PlacementFlipsAboveAndStaysInside) {
    // Below the target by 6, centred on it.
    EXPECT_EQ(tipPlace(800, 600, 100, 30, QRectF(300, 100, 40, 40)), QRectF(270, 146, 100, 30));
    // Near the bottom edge: above.
    EXPECT_EQ(tipPlace(800, 600, 100, 30, QRectF(300, 560, 40, 30)).top(), 560 - 6 - 30);
    // Near the left and right edges: 8 inside.
    EXPECT_EQ(tipPlace(800, 600, 100, 30, QRectF(0, 100, 20, 20)).left(), 8);
    EXPECT_EQ(tipPlace(800, 600, 100, 30, QRectF(790, 100, 10, 20)).left(), 800 - 8 - 100);
}
