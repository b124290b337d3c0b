// Row anchors over a fake reversed list of rows of given heights: the
// registry's ownership rules, holds that keep the row nearest the leading
// edge in place (or do nothing), and landings near and far, given up when the
// user scrolls, the row leaves or the list never attaches.
#include "widgets/kit/row_anchors.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {
namespace {

// Rows "0".."n-1" oldest first; offset 0 shows row n-1 at the bottom. Rows
// whose box meets the viewport (plus a margin) are registered.
class FakeList : public AnchorScroll {
public:
    FakeList(RowAnchors& anchors, int n, double height = 50) : anchors_(anchors) {
        for (int i = 0; i < n; ++i) heights.push_back(height);
        build();
    }
    int positions() const override { return attached; }
    double offset() const override { return at; }
    double minExtent() const override { return 0; }
    double maxExtent() const override { return std::max(0.0, total() - view); }
    double viewportExtent() const override { return view; }
    std::optional<double> offsetOf(const std::string& key, double alignment) const override {
        const int i = std::stoi(key);
        if (i < 0 || i >= int(heights.size())) return std::nullopt;
        double below = 0;  // the rows newer than i
        for (int j = i + 1; j < int(heights.size()); ++j) below += heights[std::size_t(j)];
        return below - alignment * (view - heights[std::size_t(i)]);
    }
    void shiftTo(double o) override {
        at = o;
        ++shifts;
        build();
    }
    void jumpTo(double o) override {
        at = o;
        ++jumps;
        build();
    }
    bool userScrolling() const override { return touching; }

    double total() const { return std::accumulate(heights.begin(), heights.end(), 0.0); }
    // How far row i's bottom edge stands above the viewport's bottom.
    double bottomOf(int i) const { return *offsetOf(std::to_string(i), 0) - at; }
    void build() {
        rows.clear();
        double below = 0;
        for (int i = int(heights.size()) - 1; i >= 0; --i) {
            const double lo = below - at, hi = below + heights[std::size_t(i)] - at;
            if (hi > -100 && lo < view + 100) rows.emplace(i, std::make_unique<RowAnchor>(anchors_, std::to_string(i)));
            below += heights[std::size_t(i)];
        }
    }

    std::vector<double> heights;
    double at = 0, view = 400;
    int attached = 1, shifts = 0, jumps = 0;
    bool touching = false;

private:
    RowAnchors& anchors_;
    std::map<int, std::unique_ptr<RowAnchor>> rows;
};

class AnchorTest : public ::testing::Test {
protected:
    AnchorTest() { motion::FrameClock::instance().forgetPendingFrame(); }
    ~AnchorTest() override { motion::FrameClock::instance().forgetPendingFrame(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) clock.advance(motion::FrameClock::kFrame);
    }
    TestClock clock;
    ScopedClock scoped{clock};
    RowAnchors anchors;
    bool alive = true;
    std::function<bool()> living = [this] { return alive; };
};

TEST_F(AnchorTest, AKeyStaysWithTheNewestRowThatTookItAndKeepsItsPlace) {
    auto first = std::make_unique<RowAnchor>(anchors, "a");
    RowAnchor b(anchors, "b");
    auto second = std::make_unique<RowAnchor>(anchors, "a");  // a new row view takes "a" in a rebuild
    EXPECT_EQ(anchors.built(), (std::vector<std::string>{"a", "b"}));
    first.reset();  // the old one goes last: "a" stays with the new one
    EXPECT_EQ(anchors.contextOf("a"), second.get());
    first = std::make_unique<RowAnchor>(anchors, "c");
    first->reset(anchors, "a");  // takes the key from `second`
    second.reset();
    EXPECT_EQ(anchors.contextOf("a"), first.get());
    first.reset();
    EXPECT_EQ(anchors.built(), (std::vector<std::string>{"b"}));
    RowAnchor again(anchors, "a");  // removed and registered again: at the end
    EXPECT_EQ(anchors.built(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(AnchorTest, AHoldKeepsTheRowNearestTheLeadingEdgeWhereItWas) {
    FakeList list(anchors, 40);
    list.jumpTo(510);  // row 29's bottom edge is 10 px under the viewport's bottom
    const double before = list.bottomOf(29);
    holdRowsInView(living, anchors, list);
    list.heights.push_back(80);  // two arrivals below, and a row below the anchor grows
    list.heights.push_back(50);
    list.heights[35] = 90;
    list.build();
    frames(1);
    EXPECT_DOUBLE_EQ(list.at, 510 + 80 + 50 + 40);
    EXPECT_DOUBLE_EQ(list.bottomOf(29), before);

    // Under half a pixel: nothing; past the end of the range: at the end.
    const int shifts = list.shifts;
    holdRowsInView(living, anchors, list);
    list.heights.back() += 0.4;
    frames(1);
    EXPECT_EQ(list.shifts, shifts);
    list.jumpTo(30);  // the anchor is row 40, 20 px from the leading edge
    holdRowsInView(living, anchors, list);
    list.heights[41] = 0;  // the newest row folds away: the hold stops at offset 0
    frames(1);
    EXPECT_DOUBLE_EQ(list.at, 0);
}

TEST_F(AnchorTest, AHoldDoesNothingForTwoListsOrAClosedPage) {
    FakeList list(anchors, 40);
    list.jumpTo(500);
    list.attached = 2;
    holdRowsInView(living, anchors, list);
    list.heights.push_back(60);
    frames(2);
    EXPECT_EQ(list.shifts, 0);
    list.attached = 1;
    holdRowsInView(living, anchors, list);
    list.heights.push_back(60);
    alive = false;
    frames(2);
    EXPECT_EQ(list.shifts, 0);
}

class Landing : public AnchorTest {
protected:
    LandingArgs args(FakeList& list, std::string id) {
        LandingArgs a;
        a.alive = living;
        a.anchors = &anchors;
        a.scroll = &list;
        a.done = [this](bool landed) { answers.push_back(landed); };
        a.id = std::move(id);
        a.indexOf = [&list](const std::string& key) -> std::optional<int> {
            const int i = std::stoi(key);
            if (i < 0 || i >= int(list.heights.size())) return std::nullopt;
            return i;
        };
        a.guess = [&list, this, key = a.id] {
            ++guesses;
            const double n = double(list.heights.size()), i = std::stoi(key);
            return (n - i - 1) / n * list.maxExtent() - list.view / 2;
        };
        return a;
    }
    std::vector<bool> answers;
    int guesses = 0;
};

TEST_F(Landing, ARowOnScreenIsCentredWithOneJumpThenSettles) {
    FakeList list(anchors, 40);
    landOnRow(args(list, "33"));  // on screen, off centre
    frames(1);
    EXPECT_EQ(list.jumps, 1);
    EXPECT_DOUBLE_EQ(list.at, *list.offsetOf("33", 0.5));
    frames(5);
    EXPECT_TRUE(answers.empty());
    frames(1);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(list.jumps, 1);
    frames(10);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(Landing, AFarRowIsApproachedByTheGuessOnceThenByStepsUntilBuilt) {
    FakeList list(anchors, 400, 40);
    list.heights[0] = 20000;  // the guess assumes even rows: it overshoots far
    landOnRow(args(list, "5"));
    frames(1);
    ASSERT_EQ(guesses, 1);
    const double afterGuess = list.at;
    frames(1);
    EXPECT_NEAR(afterGuess - list.at, 0.85 * list.view, 1e-6);  // then steps of 0.85 of the view
    for (int i = 0; i < 85 && answers.empty(); ++i) frames(1);
    EXPECT_EQ(guesses, 1);
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_NEAR(list.at, std::clamp(*list.offsetOf("5", 0.5), 0.0, list.maxExtent()), 2);
}

TEST_F(Landing, ALandingGivesUpOrGoesQuiet) {
    {  // the user touches the list after the first step
        FakeList list(anchors, 400, 40);
        landOnRow(args(list, "5"));
        frames(1);
        list.touching = true;
        frames(1);
        EXPECT_EQ(answers, std::vector<bool>{false});
    }
    answers.clear();
    {  // the target is not in the list
        FakeList list(anchors, 40);
        landOnRow(args(list, "99"));
        frames(1);
        EXPECT_EQ(answers, std::vector<bool>{false});
    }
    answers.clear();
    {  // never attached: waits a frame at a time, then gives up
        FakeList list(anchors, 40);
        list.attached = 0;
        landOnRow(args(list, "3"));
        frames(kLandingSteps);
        EXPECT_TRUE(answers.empty());
        frames(1);
        EXPECT_EQ(answers, std::vector<bool>{false});
    }
    answers.clear();
    {  // the page closes: no answer at all
        FakeList list(anchors, 400, 40);
        landOnRow(args(list, "5"));
        frames(1);
        alive = false;
        frames(100);
        EXPECT_TRUE(answers.empty());
    }
}

}  // namespace
}  // namespace zenfa::kit
