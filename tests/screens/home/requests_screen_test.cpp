// The requests page against a real database: what each card says, accepting,
// declining and the keyboard, and its pictures in both palettes.
#include "screens/home/requests_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QCoroTimer>
#include <QTest>

#include "app/session/session_fixture.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

RowMap row(std::initializer_list<std::pair<const std::string, RowValue>> cells) { return RowMap(cells); }

TEST(RequestWords, LineIntroducerAndShield) {
    const RowMap photo = row({{"plaintext", std::string()}, {"media_path", std::string("/m/1.jpg")}});
    const RowMap captioned = row({{"plaintext", std::string("At the lake")}, {"file_name", std::string("a.jpg")}});
    EXPECT_EQ(requestLineOf({}, false), "Wants to connect");
    EXPECT_EQ(requestLineOf({photo}, false), "Photos and files unlock after you accept them, to keep you safe.");
    EXPECT_EQ(requestLineOf({photo}, true), "Sent an attachment");
    EXPECT_EQ(requestLineOf({photo, captioned}, true), "At the lake");
    EXPECT_EQ(requestLineOf({row({{"plaintext", std::string("hi")}})}, false), "hi");

    auto vouch = [](const char* id, std::optional<std::string> nick, std::int64_t verified) {
        RowMap r{{"voucher_id", std::string(id)}, {"verified", verified}, {"avatar", std::int64_t(3)}};
        if (nick) r["nickname"] = *nick;
        return r;
    };
    EXPECT_FALSE(introducerOf({}));
    const auto one = introducerOf({vouch("v1", "Ines", 1)});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->text, "Introduced by Ines");
    EXPECT_TRUE(one->verified);
    EXPECT_EQ(one->avatar, 3);
    const auto three = introducerOf({vouch("v1", "Ines", 1), vouch("v2", std::nullopt, 1), vouch("v3", "Joss", 0)});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->text, "Introduced by Ines, v2 and 1 other you know");
    EXPECT_EQ(three->voucherId, "v1");
    EXPECT_FALSE(three->verified);

    struct Case {
        const char* name;
        std::optional<RowMap> row;
        std::optional<ShieldFlag> flag;
    };
    const Case cases[] = {
        {"no row", std::nullopt, std::nullopt},
        {"dismissed", row({{"dismissed", std::int64_t(1)}, {"headline", std::string(R"({"code":"pay_rush"})")}}),
         std::nullopt},
        {"headline", row({{"headline", std::string(R"({"code":"name_match","who":"Ines"})")}}),
         ShieldFlag{"name_match", "Ines"}},
        {"headline unknown", row({{"headline", std::string(R"({"code":"odd"})")}, {"lines", std::string(R"([{"code":"pay_rush"}])")}}),
         std::nullopt},
        {"lines", row({{"headline", std::string("Careful")}, {"lines", std::string(R"([1,{"code":"odd"},{"code":"pay_rush"}])")}}),
         ShieldFlag{"pay_rush", std::nullopt}},
        {"bad json", row({{"headline", std::string("{nope")}}), std::nullopt},
        {"lines not a list", row({{"lines", std::string(R"({"code":"pay_rush"})")}}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(shieldFlagOf(c.row), c.flag) << c.name;
}

class Requests : public test::SessionFixture {
protected:
    Requests() {
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(true);
        setCurrentSession(std::make_shared<Session>(live));
        requestChatRoute() = [this](const RowMap& r) {
            opened.push_back(rowTextOr(r, "vesk_id"));
            auto* w = new QWidget;
            w->setObjectName("chat");
            made.push_back(w);
            return w;
        };
        host = new QWidget;
        stack.push(std::make_shared<Route>(Route::Kind::page, host));
    }
    ~Requests() override {
        for (Route* r : stack.routes()) made.push_back(r->content());
        for (const auto& w : made) delete w.data();
        requestChatRoute() = defaultRequestChat;
        requestsHooks() = {};
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    // Puts a page on the stack and waits for its first read.
    RequestsScreen* mount() {
        auto* page = new RequestsScreen(nullptr);
        page->resize(420, 520);
        stack.push(std::make_shared<Route>(Route::Kind::page, page));
        made.push_back(page);
        settle(page);
        return page;
    }
    void settle(RequestsScreen* page) {
        for (int i = 0; i < 60 && (!page->firstReadDone() || i < 12); ++i) {
            clock.advance(std::chrono::milliseconds(20));
            QTest::qWait(10);
        }
    }
    void strangers() {
        addContact(*live, "ines", 1, 10);
        exec(*live, "UPDATE contacts SET nickname = 'Ines' WHERE vesk_id = 'ines'");
        addContact(*live, "0123456789abcdef", 0, 300);
        addMessage(*live, "0123456789abcdef", "m1", std::nullopt, 200);
        exec(*live, "UPDATE messages SET plaintext = '', media_path = '/m/1.jpg' WHERE msg_uid = 'm1'");
        addContact(*live, "quiet-reed-lamp", 0, 200);
        exec(*live, "INSERT INTO vouches (vesk_id, voucher_id, created_at) VALUES ('quiet-reed-lamp', 'ines', 5)");
    }
    std::string routesOf() const {
        std::string s;
        for (Route* r : stack.routes()) s += r->content() ? r->content()->objectName().toStdString() + " " : "? ";
        return s;
    }

    NavStack stack;
    QWidget* host;
    std::vector<std::string> opened;
    std::vector<QPointer<QWidget>> made;
};

TEST_F(Requests, CardsReadTheInboxAndLookTheSameInBothPalettes) {
    strangers();
    RequestsScreen* page = mount();
    ASSERT_TRUE(page->firstReadDone());
    EXPECT_EQ(page->requestCount(), 2);
    EXPECT_EQ(page->lines().at("0123456789abcdef"), "Photos and files unlock after you accept them, to keep you safe.");
    EXPECT_EQ(page->lines().at("quiet-reed-lamp"), "Wants to connect");
    EXPECT_EQ(page->introducers().at("quiet-reed-lamp").text, "Introduced by Ines");
    ASSERT_EQ(page->rows().rows().size(), 2u);
    EXPECT_EQ(rowTextOr(page->rows().rows()[0], "vesk_id"), "0123456789abcdef");  // newest first
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        test::expectLooksLikeReference(test::renderOffscreen(page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("requests-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(Requests, TheEmptyInboxShowsItsPicture) {
    RequestsScreen* page = mount();
    EXPECT_TRUE(page->showsEmpty());
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        test::expectLooksLikeReference(test::renderOffscreen(page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("requests-empty-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(Requests, AcceptingOneOfTwoOpensOverThePageAndTheLastReplacesIt) {
    strangers();
    int accepts = 0;
    requestsHooks().accept = [&](std::string id) -> QCoro::Task<> {
        ++accepts;
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_await currentSession()->acceptRequest(id);
    };
    RequestsScreen* page = mount();
    // Two quick taps make one accept.
    page->accept("0123456789abcdef");
    page->accept("0123456789abcdef");
    settle(page);
    EXPECT_EQ(accepts, 1);
    EXPECT_EQ(count(*live, "contacts", "vesk_id = '0123456789abcdef' AND accepted = 1"), 1);
    EXPECT_EQ(opened, (std::vector<std::string>{"0123456789abcdef"}));
    EXPECT_EQ(routesOf(), " requestsScreen chat ");
    // Back from the chat: the page reads again and the accepted card is leaving.
    stack.pop();
    settle(page);
    EXPECT_EQ(page->requestCount(), 1);
    page->accept("quiet-reed-lamp");
    settle(page);
    EXPECT_EQ(opened.back(), "quiet-reed-lamp");
    EXPECT_EQ(routesOf(), " chat ");
}

TEST_F(Requests, AcceptingUnderAnotherPageOpensNothingAndDeclineGoes) {
    strangers();
    RequestsScreen* page = mount();
    auto* top = new QWidget;
    top->setObjectName("other");
    made.push_back(top);
    stack.push(std::make_shared<Route>(Route::Kind::page, top));
    page->accept("quiet-reed-lamp");
    settle(page);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(count(*live, "contacts", "vesk_id = 'quiet-reed-lamp' AND accepted = 1"), 1);
    stack.pop();
    page->decline("0123456789abcdef");
    settle(page);
    EXPECT_EQ(page->requestCount(), 0);
    clock.advance(std::chrono::milliseconds(400));
    settle(page);
    EXPECT_TRUE(page->showsEmpty());
}

TEST_F(Requests, AFailingDeclineFreesTheRequestForAnotherTry) {
    strangers();
    RequestsScreen* page = mount();
    requestsHooks().decline = [](std::string) -> QCoro::Task<> {
        throw std::runtime_error("disk");
        co_return;
    };
    EXPECT_THROW(test::run(page->decline("quiet-reed-lamp")), std::runtime_error);
    EXPECT_FALSE(page->busy("quiet-reed-lamp"));
    EXPECT_EQ(page->requestCount(), 2);
}

TEST_F(Requests, ArrowsAndEnterOpenACardAndBackToRequestsFindsThePage) {
    strangers();
    RequestsScreen* page = mount();
    page->show();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Down);
    QTest::keyClick(page, Qt::Key_Up);
    QTest::keyClick(page, Qt::Key_Return);
    settle(page);
    EXPECT_EQ(opened, (std::vector<std::string>{"0123456789abcdef"}));
    EXPECT_EQ(routesOf(), " requestsScreen chat ");
    EXPECT_TRUE(backToRequests(&stack));
    EXPECT_EQ(routesOf(), " requestsScreen ");
    settle(page);
    NavStack other;
    EXPECT_FALSE(backToRequests(&other));
}

}  // namespace
}  // namespace zenfa::home
