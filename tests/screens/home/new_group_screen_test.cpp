// The new-group page: who can be picked, when Create works, what a refusal
// says, the group's page taking the page's place, the door's sheet when
// there is nobody to pick, and the page in both palettes.
#include "screens/home/new_group_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QCoroTimer>
#include <QTest>

#include "app/lock/within.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "screens/home/chat_door.h"
#include "support/event_loop.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/pick_row.h"
#include "widgets/kit/sheet.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa::home {
namespace {

ContactPreview contact(const char* id, const char* nick, bool blocked = false, bool archived = false) {
    ContactPreview c;
    c.id = id;
    c.faceKey = id;
    if (nick) c.nickname = nick;
    c.blocked = blocked;
    c.archived = archived;
    return c;
}

class NewGroupTest : public ::testing::Test {
protected:
    NewGroupTest() {
        setUpVeskFonts();
        motion::setMotionStill(true);
        kit::setDesktopBuild(true);
        state.session().lists.contactPreviews = {contact("maple-owl-stone", "Ines"), contact("quiet-reed-lamp", nullptr),
                                                 contact("bad-actor-here", "Spam", true),
                                                 contact("old-friend-gone", "Tomas", false, true)};
        window.resize(420, 720);
        window.show();
        host = new QWidget(&window);
        stack.push(std::make_shared<Route>(Route::Kind::page, host));
    }
    ~NewGroupTest() override {
        for (auto* sheet : window.findChildren<kit::VeskSheet*>())
            if (!sheet->closing()) sheet->dismiss();
        test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.findChildren<kit::VeskSheet*>().isEmpty();
        });
        while (stack.current()) stack.remove(stack.current());
        for (QWidget* w : made) delete w;
        newGroupHooks() = {};
        chatDoorPages() = {};
        veskClearToasts();
        kit::setDesktopBuild(false);
        motion::setMotionStill(false);
        VeskColors::setLight(false);
    }
    NewGroupScreen* page() {
        auto* p = new NewGroupScreen(&state, &window);
        made.push_back(p);
        p->resize(420, 720);
        stack.push(std::make_shared<Route>(Route::Kind::page, p));
        return p;
    }
    AppState state;
    QWidget window;
    NavStack stack;
    QWidget* host;
    std::vector<QWidget*> made;
};

TEST_F(NewGroupTest, CreateWaitsForANameAndAPickAndEnterCreatesOnce) {
    std::vector<std::pair<std::string, std::vector<std::string>>> made_;
    std::vector<std::string> groupPages;
    bool release = false;
    newGroupHooks().create = [&](std::string name, std::vector<std::string> peers) -> QCoro::Task<std::string> {
        made_.emplace_back(name, peers);
        while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::string("g-new");
    };
    chatDoorPages().group = [&](const std::string& id, const std::optional<std::string>&) {
        groupPages.push_back(id);
        auto* w = new QWidget;
        made.push_back(w);
        return w;
    };
    NewGroupScreen* p = page();
    // Blocked contacts are never offered; archived ones are.
    EXPECT_EQ(p->rowOf("bad-actor-here"), nullptr);
    ASSERT_NE(p->rowOf("old-friend-gone"), nullptr);
    p->nameField()->setText("   ");
    p->toggle("old-friend-gone");
    EXPECT_FALSE(p->canCreate());  // a name of blanks
    p->nameField()->setText("  Hikes ");
    EXPECT_TRUE(p->canCreate());
    p->toggle("maple-owl-stone");
    p->toggle("old-friend-gone");
    p->toggle("quiet-reed-lamp");
    p->toggle("old-friend-gone");
    EXPECT_TRUE(p->rowOf("old-friend-gone")->picked());
    QTest::keyClick(p->nameField(), Qt::Key_Return);
    EXPECT_TRUE(p->creating());
    static_cast<kit::PressScale*>(p->createButton())->activate();  // a second tap while creating
    QTest::keyClick(p->nameField(), Qt::Key_Return);
    release = true;
    test::spinUntil([&] { return !groupPages.empty(); });
    ASSERT_EQ(made_.size(), 1u);
    EXPECT_EQ(made_[0].first, "Hikes");
    EXPECT_EQ(made_[0].second, (std::vector<std::string>{"maple-owl-stone", "quiet-reed-lamp", "old-friend-gone"}));
    EXPECT_EQ(groupPages, (std::vector<std::string>{"g-new"}));
    EXPECT_EQ(stack.current()->content(), made.back());  // the group's page took its place
    EXPECT_EQ(stack.routes().size(), 2u);
}

TEST_F(NewGroupTest, ARefusalSaysWhyAndKeepsTheNameAndPicks) {
    struct Case {
        std::function<void()> fail;
        QString toast;
    };
    const Case cases[] = {
        {[] { throw GroupFull(50); }, "A group holds up to 50 people"},
        {[] { throw std::runtime_error("db"); }, "Could not create the group"},
    };
    for (const Case& c : cases) {
        newGroupHooks().create = [&](std::string, std::vector<std::string>) -> QCoro::Task<std::string> {
            c.fail();
            co_return std::string();
        };
        NewGroupScreen* p = page();
        p->nameField()->setText("Hikes");
        p->toggle("maple-owl-stone");
        p->create();
        test::spinUntil([&] { return !p->creating(); });
        ASSERT_NE(currentToast(), nullptr);
        EXPECT_EQ(currentToast()->text(), c.toast);
        EXPECT_EQ(p->picked(), (std::vector<std::string>{"maple-owl-stone"}));
        EXPECT_EQ(p->nameField()->text(), "Hikes");
        EXPECT_TRUE(p->canCreate());
        veskClearToasts();
    }
}

TEST_F(NewGroupTest, WithOnlyBlockedContactsTheDoorAsksToAddSomeoneFirst) {
    state.session().lists.contactPreviews = {contact("bad-actor-here", "Spam", true)};
    int adds = 0;
    auto run = [&](bool yes) {
        bool done = false;
        auto go = [&]() -> QCoro::Task<> {
            co_await openNewGroup(host, [&]() -> QCoro::Task<> {
                ++adds;
                co_return;
            });
            done = true;
        };
        runDetached(go());
        kit::VeskSheet* sheet = nullptr;
        test::spinUntil([&] { return (sheet = window.findChild<kit::VeskSheet*>()) != nullptr; });
        ASSERT_NE(sheet, nullptr);
        if (yes) sheet->closeWith(true);
        else sheet->dismiss();
        test::spinUntil([&] { return done; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    run(false);
    EXPECT_EQ(adds, 0);
    EXPECT_EQ(stack.current()->content(), host);
    run(true);
    EXPECT_EQ(adds, 1);
    // A linked computer makes groups on the phone: the door does nothing.
    newGroupHooks().linkedRole = [] { return true; };
    bool done = false;
    auto go = [&]() -> QCoro::Task<> {
        co_await openNewGroup(host, {});
        done = true;
    };
    runDetached(go());
    test::spinUntil([&] { return done; });
    EXPECT_EQ(window.findChild<kit::VeskSheet*>(), nullptr);
}

TEST_F(NewGroupTest, ThePageLooksTheSameInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        NewGroupScreen p(&state);
        p.resize(420, 460);
        p.nameField()->setText("Hikes");
        p.toggle("maple-owl-stone");
        test::expectLooksLikeReference(test::renderOffscreen(&p), test::sourceFolder("tests/screens/home/reference"),
                                       QString("new-group-%1").arg(light ? "light" : "dark"));
    }
}

}  // namespace
}  // namespace zenfa::home
