// The home offscreen: its pictures in both palettes (rows, pins and the
// offline strip; the empty state), the keys of the wide home, tabs and the
// row menus' entries.
#include "screens/home/home_screen.h"
#include "screens/home/search_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "screens/home/row_menus.h"
#include "screens/root/root_pages.h"
#include "wide/wide_home.h"
#include "wide/wide_pane.h"
#include "widgets/kit/page_heads.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

class HomeFonts : public ::testing::Environment {
public:
    void SetUp() override { setUpVeskFonts(); }
};
const auto* const kHomeFonts = ::testing::AddGlobalTestEnvironment(new HomeFonts);

constexpr std::int64_t kMinute = 60'000;

class HomeTest : public ::testing::Test {
protected:
    HomeTest() {
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(true);
        homeFeeds() = {};
        homeFeeds().nowMs = [this] { return clock.nowMs(); };
        home = new HomeScreen(nullptr);
        home->setAttribute(Qt::WA_DontShowOnScreen);
        home->resize(1100, 720);
        stack.push(std::make_shared<Route>(Route::Kind::page, home));
        home->show();
        QApplication::setActiveWindow(home);
        frames();
    }
    ~HomeTest() override {
        stack.remove(stack.current());
        delete home;
        HomeScreen::pages() = {};
        homeFeeds() = {};
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    void frames() {
        for (int i = 0; i < 6; ++i) {
            clock.advance(20ms);
            QCoreApplication::processEvents();
        }
    }
    HomeInputs someRows() const {
        HomeInputs in;
        in.ownLine = "amber-fox-river";
        auto c = [&](const char* id, const char* nick, const char* line, std::int64_t ago, std::int64_t unread) {
            ContactPreview p;
            p.id = id;
            p.faceKey = id;
            p.nickname = nick;
            p.lastLine = line;
            p.lastAt = clock.nowMs() - ago;
            p.unread = unread;
            return p;
        };
        in.contacts = {c("maple-owl-stone", "Ines", "See you at the station", 3 * kMinute, 2),
                       c("quiet-reed-lamp", "Tomas", "zenfa://room?k=1", 2 * 60 * kMinute, 0),
                       c("dusk-pine-wave", "", "Thanks!", 30 * 60 * kMinute, 0)};
        in.contacts[1].muted = true;
        in.contacts[1].pinned = true;
        in.contacts[2].blocked = true;
        auto archived = c("old-salt-bay", "Old", "...", 900 * kMinute, 0);
        archived.archived = true;
        in.contacts.push_back(archived);
        GroupPreview g;
        g.groupId = "g1";
        g.name = "Weekend hikes";
        g.memberCount = 4;
        g.unread = 3;
        g.mentioned = true;
        g.lastLine = "\u2068Ines\u2069: Saturday 9:00?";
        g.lastAt = clock.nowMs() - 10 * kMinute;
        in.groups = {g};
        in.requestCount = 2;
        in.strip = offlineStripLook(3, 0, LinkView{.kind = LinkKind::offline});
        return in;
    }
    QImage shot() {
        home->update();
        frames();
        QImage img(home->size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        home->render(&img);
        return img;
    }
    void picture(const QString& name) {
        for (bool light : {false, true}) {
            VeskColors::setLight(light);
            test::expectLooksLikeReference(shot(), test::sourceFolder("tests/screens/home/reference"),
                                           QString("%1-%2").arg(name, light ? "light" : "dark"));
        }
    }

    TestClock clock{1'800'000'000'000};
    ScopedClock scoped{clock};
    NavStack stack;
    HomeScreen* home;
};

TEST_F(HomeTest, TheHomeWithRowsPinsAndTheOfflineStripInBothPalettes) {
    home->setInputs(someRows());
    frames();
    EXPECT_TRUE(home->wideHome()->wide());
    EXPECT_FALSE(home->chats()->showsEmpty());
    ASSERT_NE(home->chats()->requestsPin(), nullptr);
    ASSERT_NE(home->chats()->archivedPin(), nullptr);
    EXPECT_EQ(home->chats()->archivedCount(), 1);
    EXPECT_EQ(home->chats()->strip()->formKey(), "strip");
    EXPECT_EQ(home->chats()->strip()->look().line, "3 waiting · sends when you're back");
    picture("home");
    // Right to left the rows, head and pins mirror.
    home->setLayoutDirection(Qt::RightToLeft);
    VeskColors::setLight(false);
    test::expectLooksLikeReference(shot(), test::sourceFolder("tests/screens/home/reference"), "home-rtl-dark");
}

TEST_F(HomeTest, WithNobodyYetTheEmptyStateShowsInBothPalettes) {
    HomeInputs in;
    in.ownLine = "amber-fox-river";
    home->setInputs(in);
    frames();
    EXPECT_TRUE(home->chats()->showsEmpty());
    EXPECT_EQ(home->chats()->requestsPin(), nullptr);
    EXPECT_EQ(home->chats()->strip()->formKey(), "no-strip");
    EXPECT_EQ(home->chats()->strip()->height(), 1);
    picture("home-empty");
    // A developer row alone does not bring the list.
    in.dev = DevLine{.chatId = "dev:m1"};
    home->setInputs(in);
    EXPECT_TRUE(home->chats()->showsEmpty());
}

TEST_F(HomeTest, TheWideHomesKeysOpenPagesInThePaneAndEscapeGoesBack) {
    home->setInputs(someRows());
    frames();
    int searches = 0;
    HomeScreen::pages().search = [&]() -> QWidget* {
        ++searches;
        return nullptr;  // none given: the home's own search page
    };
    auto& pane = home->wideHome()->pane();
    QTest::keyClick(home->chats()->list(), Qt::Key_F, Qt::ControlModifier);
    frames();
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(pane.depth(), 1);
    EXPECT_NE(dynamic_cast<SearchScreen*>(pane.nav().current()->content()), nullptr);
    QTest::keyClick(home->chats()->list(), Qt::Key_Escape);
    frames();
    EXPECT_EQ(pane.depth(), 0);
    QTest::keyClick(home->chats()->list(), Qt::Key_Comma, Qt::ControlModifier);
    frames();
    EXPECT_EQ(qobject_cast<NotYetPage*>(pane.nav().current()->content())->title(), "Settings");
    QTest::keyClick(home->chats()->list(), Qt::Key_N, Qt::ControlModifier);
    frames();
    EXPECT_EQ(qobject_cast<NotYetPage*>(pane.nav().current()->content())->title(), "Add a contact");
    EXPECT_EQ(stack.routes().size(), 1u);  // nothing went over the home itself
}

TEST_F(HomeTest, TheGroupsHeadingMakesGroupsAndRoomsExceptOnALinkedComputer) {
    home->setInputs(someRows());
    frames();
    int groups = 0;
    HomeScreen::pages().newGroup = [&]() -> QWidget* {
        ++groups;
        return nullptr;
    };
    ChatsList* list = home->chats()->list();
    auto& pane = home->wideHome()->pane();
    const QRect head = list->visualRect(list->listModel().index(list->listModel().rowOf("head-groups")));
    auto tap = [&](HeadAction which) {
        for (const HeadPill& pill : groupsHeadPills(QRectF(head), false))
            if (pill.action == which) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pill.rect.center().toPoint());
        frames();
    };
    tap(HeadAction::newGroup);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(qobject_cast<NotYetPage*>(pane.nav().current()->content())->title(), "New group");
    tap(HeadAction::room);  // rooms are not built yet: their page says so
    EXPECT_EQ(qobject_cast<NotYetPage*>(pane.nav().current()->content())->title(), "Room");
    const int depth = pane.depth();
    // A press that slides off the pill before it lets go runs nothing.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, groupsHeadPills(QRectF(head), false)[1].rect.center().toPoint());
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(20, head.center().y()));
    frames();
    EXPECT_EQ(groups, 1);
    HomeInputs linked = someRows();
    linked.linked = true;
    home->setInputs(linked);
    frames();
    tap(HeadAction::newGroup);
    tap(HeadAction::room);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(pane.depth(), depth);
    ASSERT_NE(currentToast(), nullptr);
}

TEST_F(HomeTest, ADeveloperRowAloneSitsOverTheEmptyViewAndOpensItsChat) {
    HomeInputs in;
    in.ownLine = "amber-fox-river";
    in.dev = DevLine{.chatId = "dev:m1", .lastLine = "Hello", .lastAt = clock.nowMs() - kMinute};
    home->setInputs(in);
    frames();
    EXPECT_TRUE(home->chats()->showsEmpty());
    ChatsList* dev = home->chats()->emptyDev();
    ASSERT_TRUE(dev->isVisible());
    ASSERT_EQ(dev->listModel().size(), 1);
    EXPECT_EQ(dev->listModel().entry(0).key, "dev-chat");
    in.dev.reset();
    home->setInputs(in);
    EXPECT_FALSE(dev->isVisible());
}

TEST_F(HomeTest, TabsAreBuiltOnTheirFirstVisitArriveWithTheirEntranceAndBackReturnsToChats) {
    motion::setMotionStill(false);
    home->pick(kit::VeskTab::me);
    EXPECT_EQ(home->tab(), kit::VeskTab::me);
    EXPECT_EQ(home->slide(), 1);
    home->pick(kit::VeskTab::tools);
    EXPECT_EQ(home->slide(), -1);
    EXPECT_EQ(home->visited().size(), 3u);
    // The tab arrives: it fades in from the side it lies towards, at rest after 300 ms.
    EXPECT_LT(home->arriveOpacity(), 0.05);
    EXPECT_NEAR(home->arriveShift(), -28, 0.5);
    clock.advance(150ms);
    EXPECT_GT(home->arriveOpacity(), 0.8);  // ease-out: most of the fade comes early
    EXPECT_GT(home->arriveShift(), -28);
    clock.advance(200ms);
    EXPECT_EQ(home->arriveOpacity(), 1.0);
    EXPECT_EQ(home->arriveShift(), 0.0);
    motion::setMotionStill(true);
    home->pick(kit::VeskTab::me);
    EXPECT_EQ(home->arriveOpacity(), 1.0);
    EXPECT_EQ(home->arriveShift(), 0.0);
    motion::setMotionStill(false);
    home->pick(kit::VeskTab::tools);
    QTest::keyClick(home, Qt::Key_Escape);
    EXPECT_EQ(home->tab(), kit::VeskTab::chats);
    HomeInputs linked = someRows();
    linked.linked = true;
    home->setInputs(linked);
    home->pick(kit::VeskTab::support);  // not offered on a linked computer
    EXPECT_EQ(home->tab(), kit::VeskTab::chats);
}

TEST_F(HomeTest, AHomeOnTheStateFollowsItsChangesAndNamesGroupSendersByNickname) {
    AppState state;
    state.myId = "amber-fox-river";
    ContactPreview ines;
    ines.id = "maple-owl-stone";
    ines.nickname = "Ines";
    ines.lastAt = clock.nowMs() - kMinute;
    GroupPreview g;
    g.groupId = "g1";
    g.name = "Hikes";
    g.memberCount = 3;
    g.lastLine = "Saturday?";
    g.lastSender = "maple-owl-stone";
    state.session().lists.contactPreviews = {ines};
    state.session().lists.groupPreviews = {g};
    state.session().lists.requestCount = 1;
    HomeScreen onState(&state);
    onState.setAttribute(Qt::WA_DontShowOnScreen);
    onState.resize(1100, 720);
    onState.show();
    frames();
    auto& model = onState.chats()->list()->listModel();
    const int groupRow = model.rowOf("g-g1");
    ASSERT_GE(groupRow, 0);
    EXPECT_EQ(*model.entry(groupRow).item->group()->lastLine, "\u2068Ines\u2069: Saturday?");
    ASSERT_NE(onState.chats()->requestsPin(), nullptr);
    // An arrival: the state rebuilds its lines and tells its listeners.
    ContactPreview tomas;
    tomas.id = "quiet-reed-lamp";
    tomas.lastAt = clock.nowMs();
    state.session().lists.contactPreviews = {tomas, ines};
    state.session().lists.requestCount = 0;
    state.notifyListeners();
    EXPECT_EQ(model.rowOf("c-quiet-reed-lamp"), model.rowOf("head-chats") + 1);
    EXPECT_EQ(onState.chats()->requestsPin(), nullptr);
}

TEST(RowMenus, EachRowOffersItsEntries) {
    auto picks = [](const MenuSections& sections) {
        std::vector<std::string> out;
        for (const auto& s : sections)
            for (const auto& e : s) out.push_back(e.label.toStdString());
        return out;
    };
    ContactPreview c;
    c.id = "a";
    using Labels = std::vector<std::string>;
    EXPECT_EQ(picks(chatMenu(c, {})), (Labels{"Mute", "Archive", "Delete chat"}));
    c.muted = true;
    EXPECT_EQ(picks(chatMenu(c, {.vaultOpen = true})), (Labels{"Unmute", "Archive", "Hide chat", "Delete chat"}));
    c.hidden = true;
    EXPECT_EQ(picks(chatMenu(c, {.vaultOpen = true}))[2], "Show in chat list");
    c.blocked = true;
    EXPECT_EQ(picks(chatMenu(c, {.vaultOpen = true})).size(), 3u);

    GroupPreview g;
    g.groupId = "g";
    g.memberCount = 3;
    EXPECT_EQ(picks(groupMenu(g, {})), (Labels{"Leave group"}));
    EXPECT_EQ(picks(groupMenu(g, {.vaultOpen = true})), (Labels{"Hide chat", "Leave group"}));
    EXPECT_EQ(picks(groupMenu(g, {.linked = true})), (Labels{"Do this on your phone."}));
    g.expiresAt = 5;
    EXPECT_EQ(picks(groupMenu(g, {.vaultOpen = true})), (Labels{"Leave room"}));  // rooms never hide
    g.endLine = "Ended";
    EXPECT_EQ(picks(groupMenu(g, {.linked = true})), (Labels{"Delete group"}));

    DevLine d;
    d.pinned = true;
    EXPECT_EQ(picks(devMenu(d)), (Labels{"Mute", "Archive", "Unpin", "Delete chat"}));
}

TEST(RowMenus, APickedWordRunsItsOperation) {
    std::vector<std::string> done;
    rowMenuActions().mutePeer = [&](const std::string& p, bool on) { done.push_back((on ? "mute " : "unmute ") + p); };
    rowMenuActions().archivePeer = [&](const std::string& p) { done.push_back("archive " + p); };
    rowMenuActions().setDevPinned = [&](bool on) { done.push_back(on ? "pin dev" : "unpin dev"); };
    ContactPreview c;
    c.id = "a";
    c.muted = true;
    actOnPick(nullptr, itemOf(c), "mute");
    actOnPick(nullptr, itemOf(c), "archive");
    actOnPick(nullptr, itemOf(DevLine{.chatId = "dev:m1"}), "pin");
    EXPECT_EQ(done, (std::vector<std::string>{"unmute a", "archive a", "pin dev"}));
    rowMenuActions() = {};
}

}  // namespace
}  // namespace zenfa::home
