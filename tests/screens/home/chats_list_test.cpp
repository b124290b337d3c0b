// The chats list offscreen on the test clock: what a new input tells the view
// (a changed row repaints alone, an arrival moves its row), rows that leave,
// quiet changes while locked, and the keyboard.
#include "screens/home/chats_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "home_rows.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

class ListFonts : public ::testing::Environment {
public:
    void SetUp() override {
        setUpVeskFonts();
        listEntered() = true;  // rows show at rest unless a test asks for the first rows' entrance
    }
};
const auto* const kListFonts = ::testing::AddGlobalTestEnvironment(new ListFonts);

ContactPreview contact(const std::string& id, std::int64_t at, std::int64_t unread = 0) {
    ContactPreview c = previewOf(id, at);
    c.unread = unread;
    return c;
}

GroupPreview group(const std::string& id) {
    GroupPreview g;
    g.groupId = id;
    g.name = "Group " + id;
    g.memberCount = 3;
    return g;
}

class ListTest : public ::testing::Test {
protected:
    ListTest() {
        motion::FrameClock::instance().forgetPendingFrame();
        homeFeeds() = {};
        homeFeeds().nowMs = [this] { return clock.nowMs(); };
        list = std::make_unique<ChatsList>(ChatsList::Actions{
            .openChat = [this](const std::string& p) { opened.push_back(p); },
            .openGroup = [this](const std::string& g) { opened.push_back("group:" + g); },
            .openDev = [this](const std::string& d) { opened.push_back(d); },
            .menu = [this](const ChatItem& item, QPoint) { menus.push_back(item.key); }});
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->resize(420, 700);
        list->show();
        QApplication::setActiveWindow(list.get());
    }
    ~ListTest() override {
        list.reset();
        homeFeeds() = {};
        motion::FrameClock::instance().forgetPendingFrame();
    }
    void settle(Millis by = 400ms) {
        for (int i = 0; i < 4; ++i) {
            clock.advance(by / 4);
            QCoreApplication::processEvents();
        }
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (int i = 0; i < list->listModel().size(); ++i) out.push_back(list->listModel().entry(i).key);
        return out;
    }
    std::vector<ContactPreview> five() const {
        return {contact("a", base + 5), contact("b", base + 4), contact("c", base + 3), contact("d", base + 2),
                contact("e", base + 1)};
    }

    TestClock clock;
    ScopedClock scoped{clock};
    const std::int64_t base = clock.nowMs() - 7'200'000 - 30'000;
    std::unique_ptr<ChatsList> list;
    std::vector<std::string> opened, menus;
};

using Keys = std::vector<std::string>;

TEST_F(ListTest, RowsComeInTheirSectionsWithTheDeveloperChatAtItsSlot) {
    DevLine dev;
    dev.chatId = "dev:m1";
    dev.lastAt = base + 3;  // between b and c once c is older
    auto lines = five();
    lines[2].lastAt = base + 2;
    list->setLines(lines, {group("g1")}, dev, false);
    EXPECT_EQ(keys(), (Keys{"head-groups", "g-g1", "head-chats", "c-a", "c-b", "dev-chat", "c-c", "c-d", "c-e"}));
    dev.pinned = true;
    list->setLines({}, {}, dev, true);
    // With no chats the "Chats" head goes; the groups head always stays.
    EXPECT_EQ(keys(), (Keys{"dev-top", "head-groups"}));
}

TEST_F(ListTest, AChangedRowIsTheOnlyOneTheViewIsToldOfAndRepaints) {
    list->setLines(five(), {}, std::nullopt, true);
    settle();
    QSignalSpy changed(&list->listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&list->listModel(), &QAbstractItemModel::modelReset);
    list->rowDelegate().paints.clear();
    auto lines = five();
    lines[3].unread = 2;  // d gets an unread message at its old place
    lines[3].lastLine = "new words";
    list->setLines(lines, {}, std::nullopt, false);
    settle();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), list->listModel().rowOf("c-d"));
    EXPECT_EQ(reset.count(), 0);
    ASSERT_FALSE(list->rowDelegate().paints.empty());
    for (const auto& [key, n] : list->rowDelegate().paints) EXPECT_EQ(key, "c-d") << n;
    // The same lines again change nothing.
    list->setLines(lines, {}, std::nullopt, false);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ListTest, AnArrivalMovesItsRowToTheTopWithoutARebuildAndItGlidesThere) {
    list->setLines(five(), {group("g1")}, std::nullopt, true);
    settle();
    auto topOf = [&](const std::string& key) { return list->visualRect(list->listModel().index(list->listModel().rowOf(key))).top(); };
    const int eWas = topOf("c-e"), aWas = topOf("c-a");
    QSignalSpy moved(&list->listModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&list->listModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&list->listModel(), &QAbstractItemModel::modelReset);
    auto lines = five();
    ContactPreview e = lines[4];
    e.lastAt = clock.nowMs();
    e.unread = 1;
    lines.pop_back();
    lines.insert(lines.begin(), e);
    list->setLines(lines, {group("g1")}, std::nullopt, false);
    EXPECT_EQ(keys(), (Keys{"head-groups", "g-g1", "head-chats", "c-e", "c-a", "c-b", "c-c", "c-d"}));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    // Each moved row is first drawn where it was, then glides to its place in 300 ms.
    EXPECT_EQ(topOf("c-e") + list->glideOf("c-e"), eWas);
    EXPECT_EQ(topOf("c-a") + list->glideOf("c-a"), aWas);
    EXPECT_LT(list->glideOf("c-a"), 0);  // pushed down one place: drawn above its new slot
    EXPECT_EQ(list->glideOf("g-g1"), 0);  // the group above did not move
    clock.advance(150ms);
    EXPECT_GT(list->glideOf("c-e"), 0);
    EXPECT_LT(list->glideOf("c-e"), eWas - topOf("c-e"));
    settle();
    EXPECT_EQ(list->glideOf("c-e"), 0);
    EXPECT_EQ(list->glideOf("c-a"), 0);
    // Under reduced motion the rows take their places at once.
    motion::setMotionStill(true);
    lines.insert(lines.begin(), lines.back());
    lines.pop_back();
    lines.front().lastAt = clock.nowMs() + 1;
    list->setLines(lines, {group("g1")}, std::nullopt, false);
    EXPECT_EQ(list->listModel().entry(3).key, "c-d");
    EXPECT_EQ(list->glideOf("c-d"), 0);
    motion::setMotionStill(false);
}

TEST_F(ListTest, TheFirstRowsOfARunComeInOneAfterAnotherAndOnlyOnce) {
    list.reset();
    listEntered() = false;
    list = std::make_unique<ChatsList>(ChatsList::Actions{});
    list->setAttribute(Qt::WA_DontShowOnScreen);
    list->resize(420, 700);
    list->show();
    list->setLines(five(), {group("g1")}, std::nullopt, false);
    const int a = list->listModel().rowOf("c-a"), e = list->listModel().rowOf("c-e");
    EXPECT_EQ(list->enterOf(a).first, 0.0);
    EXPECT_DOUBLE_EQ(list->enterOf(a).second, 12.0);
    clock.advance(Millis{45 * a + 180});
    EXPECT_GT(list->enterOf(a).first, 0.8);  // ease-out: halfway in time, most of the way in
    EXPECT_LT(list->enterOf(e).first, list->enterOf(a).first);  // later rows start later
    clock.advance(Millis{45 * e + 360});
    EXPECT_EQ(list->enterOf(e), (std::pair<double, double>{1.0, 0.0}));
    // A list made later in the run shows its rows as they are.
    ChatsList later(ChatsList::Actions{});
    later.setLines(five(), {}, std::nullopt, false);
    EXPECT_EQ(later.enterOf(2).first, 1.0);
    // Behind the lock (quiet) or under reduced motion the entrance is not played at all.
    for (bool still : {false, true}) {
        listEntered() = false;
        motion::setMotionStill(still);
        ChatsList quiet(ChatsList::Actions{});
        quiet.setLines(five(), {}, std::nullopt, !still);
        EXPECT_EQ(quiet.enterOf(2).first, 1.0);
        EXPECT_TRUE(listEntered());
    }
    motion::setMotionStill(false);
}

TEST_F(ListTest, ARemovedRowFoldsAwayAndTakesNoKeysWhileItLeaves) {
    list->setLines(five(), {}, std::nullopt, false);
    settle();
    auto lines = five();
    lines.erase(lines.begin() + 1);  // b goes
    list->setLines(lines, {}, std::nullopt, false);
    const int row = list->listModel().rowOf("c-b");
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list->listModel().entry(row).leaving);
    EXPECT_EQ(list->listModel().flags(list->listModel().index(row)), Qt::NoItemFlags);
    list->openAt(row);
    EXPECT_TRUE(opened.empty());
    settle(400ms);
    EXPECT_EQ(list->listModel().rowOf("c-b"), -1);
}

TEST_F(ListTest, WhileLockedChangesApplyAtOnce) {
    list->setLines(five(), {}, std::nullopt, true);
    auto lines = five();
    lines.erase(lines.begin());
    lines.push_back(contact("f", base));
    list->setLines(lines, {}, std::nullopt, true);
    EXPECT_EQ(keys(), (Keys{"head-groups", "head-chats", "c-b", "c-c", "c-d", "c-e", "c-f"}));
    EXPECT_FALSE(list->chatSet().freshKey("c-f"));
}

TEST_F(ListTest, ArrowsSkipTheHeadsEnterOpensAndTheMenuKeysOpenTheRowsMenu) {
    DevLine dev;
    dev.chatId = "dev:m1";
    list->setLines({contact("a", base + 2), contact("b", base + 1)}, {group("g1")}, dev, true);
    list->setFocus();
    QTest::keyClick(list.get(), Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().data(ChatListModel::KeyRole).toString(), "g-g1");
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Down);  // over the "Chats" head
    EXPECT_EQ(list->currentIndex().data(ChatListModel::KeyRole).toString(), "c-a");
    QTest::keyClick(list.get(), Qt::Key_Enter);
    QTest::keyClick(list.get(), Qt::Key_Menu);
    QTest::keyClick(list.get(), Qt::Key_Down);
    QTest::keyClick(list.get(), Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(list.get(), Qt::Key_Down);
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::keyClick(list.get(), Qt::Key_Up);
    QTest::keyClick(list.get(), Qt::Key_Up);
    QTest::keyClick(list.get(), Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().data(ChatListModel::KeyRole).toString(), "g-g1");
    EXPECT_EQ(opened, (Keys{"group:g1", "a", "dev:m1"}));
    EXPECT_EQ(menus, (Keys{"c-a", "c-b"}));
}

TEST_F(ListTest, DraftsReorderOnlyTheChatsAndShowInTheirRows) {
    list->setLines(five(), {group("g1")}, std::nullopt, true);
    std::map<std::string, std::int64_t> times{{"p:d", base + 10}, {"g:g1", base + 10}};
    homeFeeds().draftTimes = [&] { return times; };
    homeFeeds().draftText = [](const std::string& key) -> std::optional<std::string> {
        if (key == "p:d") return "half a thought";
        return std::nullopt;
    };
    QSignalSpy changed(&list->listModel(), &QAbstractItemModel::dataChanged);
    list->draftsMoved(false);
    EXPECT_EQ(keys(), (Keys{"head-groups", "g-g1", "head-chats", "c-d", "c-a", "c-b", "c-c", "c-e"}));
    EXPECT_EQ(list->listModel().entry(list->listModel().rowOf("c-d")).look.find("half a thought") != std::string::npos, true);
    EXPECT_GE(changed.count(), 1);
}

}  // namespace
}  // namespace zenfa::home
