// Rooms in the chats list: the second line of a room (its join state, then
// the time left, "Expired" once past), when that line next changes, and the
// line under the groups heading that names a room that has just expired.
#include "screens/home/chats_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/contacts/room_links.h"
#include "l10n/l10n.h"
#include "screens/home/chat_row_paint.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

constexpr std::int64_t kNow = 1'700'000'000'000;
constexpr std::int64_t kMin = 60'000;

GroupPreview room(const std::string& id, std::int64_t expiresIn, std::optional<std::int64_t> joinedAgo = std::nullopt) {
    GroupPreview g;
    g.groupId = id;
    g.name = "Room " + id;
    g.memberCount = 2;
    g.expiresAt = kNow + expiresIn;
    if (joinedAgo) g.joiningAt = kNow - *joinedAgo;
    g.lastLine = "Ines: see you there";
    return g;
}

TEST(RoomRows, ARoomTellsItsJoinStateThenTheTimeLeft) {
    const auto& t = l10n();
    struct Case {
        const char* what;
        GroupPreview g;
        bool full;
        std::string text;
        QColor color;
        std::optional<std::int64_t> tick;
    } cases[] = {
        {"joining 30 s", room("a", 60 * kMin, 30'000), false, std::string(t.roomJoinWaitingToJoin()),
         VeskColors::violetText(), 90'000},
        {"joining 119.999 s", room("a", 60 * kMin, 119'999), false, std::string(t.roomJoinWaitingToJoin()),
         VeskColors::violetText(), 1},
        {"joining 2 min", room("a", 60 * kMin, 120'000), false, std::string(t.roomJoinNotAnswering()),
         VeskColors::amberText(), std::nullopt},
        {"join time ahead", room("a", 60 * kMin, -5'000), false, std::string(t.roomJoinNotAnswering()),
         VeskColors::amberText(), std::nullopt},
        {"full wins", room("a", 60 * kMin, 30'000), true, std::string(t.roomJoinFullShort()), VeskColors::amberText(),
         90'000},
        {"2 h left", room("a", 120 * kMin), false, countdownLabel(120 * kMin), VeskColors::text2(), 60'000},
        {"5 min 30 s", room("a", 5 * kMin + 30'000), false, countdownLabel(5 * kMin + 30'000),
         VeskColors::amberText(), 60'000},
        {"4 min 30 s", room("a", 4 * kMin + 30'000), false, countdownLabel(4 * kMin + 30'000),
         VeskColors::roseText(), 1'000},
        {"past", room("a", -1), false, std::string(t.roomsExpired()), VeskColors::roseText(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto line = roomLine(c.g, kNow, c.full);
        ASSERT_TRUE(line) << c.what;
        EXPECT_EQ(line->text, c.text) << c.what;
        EXPECT_EQ(line->color, c.color) << c.what;
        if (!c.full) {
            EXPECT_EQ(roomLineTick(c.g, kNow), c.tick) << c.what;
        }
    }
    GroupPreview plain = room("g", 0);
    plain.expiresAt.reset();
    EXPECT_FALSE(roomLine(plain, kNow, false));  // a plain group keeps its last line or draft
    GroupPreview ended = room("e", 60 * kMin);
    ended.endLine = "Ended";
    EXPECT_FALSE(roomLine(ended, kNow, false));
}

class RoomList : public ::testing::Test {
protected:
    RoomList() {
        motion::FrameClock::instance().forgetPendingFrame();
        listEntered() = true;
        homeFeeds() = {};
        homeFeeds().nowMs = [] { return kNow; };
        homeFeeds().roomFull = [](const std::string& g) { return g == "full"; };
        homeFeeds().draftText = [](const std::string& key) -> std::optional<std::string> {
            return key == draftKeyOfGroup("soon") ? std::optional<std::string>("a draft") : std::nullopt;
        };
        list = std::make_unique<ChatsList>(ChatsList::Actions{});
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->resize(400, 450);
        list->show();
    }
    ~RoomList() override {
        list.reset();
        homeFeeds() = {};
        VeskColors::setLight(false);
    }
    std::unique_ptr<ChatsList> list;
};

TEST_F(RoomList, TheGroupsHeadingNamesARoomThatJustExpired) {
    GroupPreview g = room("g", 0);
    g.expiresAt.reset();
    list->setLines({}, {g}, std::nullopt, true);
    const auto headHeight = [&] { return list->visualRect(list->listModel().index(0)).height(); };
    const int plain = headHeight();
    list->setExpiredRoom("Night walk");
    QCoreApplication::processEvents();
    EXPECT_GT(headHeight(), plain);
    EXPECT_NE(list->listModel().entry(0).look.find("Night walk"), std::string::npos);
    list->setExpiredRoom(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(headHeight(), plain);
}

TEST_F(RoomList, ARoomsCountdownMovesOnByItselfAndEndsAtExpired) {
    std::int64_t now = kNow;
    homeFeeds().nowMs = [&now] { return now; };
    list->setLines({}, {room("soon", 1'000)}, std::nullopt, true);
    const auto look = [&] { return list->listModel().entry(list->listModel().rowOf("g-soon")).look; };
    EXPECT_NE(look().find("0:01"), std::string::npos);
    now += 2'000;
    QTest::qWait(1'300);  // under five minutes left the row looks again every second
    EXPECT_NE(look().find(std::string(l10n().roomsExpired())), std::string::npos);
}

TEST_F(RoomList, RoomRowsLookTheSameInBothPalettesAndRightToLeft) {
    GroupPreview plain = room("soon", 0);  // a plain group with a draft
    plain.expiresAt.reset();
    plain.name = "Porch crew";
    const std::vector<GroupPreview> groups{plain, room("joining", 60 * kMin, 30'000), room("full", 60 * kMin, 30'000),
                                           room("long", 26 * 60 * kMin), room("close", 3 * kMin),
                                           room("gone", -kMin)};
    list->setLines({}, groups, std::nullopt, true);
    list->setExpiredRoom("Night walk");
    for (bool rtl : {false, true}) {
        list->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        for (bool light : {false, true}) {
            if (rtl && light) continue;
            VeskColors::setLight(light);
            QPalette ground;
            ground.setColor(QPalette::Base, VeskColors::surface());
            list->viewport()->setPalette(ground);
            list->viewport()->setAutoFillBackground(true);
            list->refreshLooks();
            test::expectLooksLikeReference(test::renderOffscreen(list.get()),
                                           test::sourceFolder("tests/screens/home/reference"),
                                           QString("room-rows-%1%2").arg(rtl ? "rtl-" : "", light ? "light" : "dark"));
        }
    }
}

}  // namespace
}  // namespace zenfa::home
