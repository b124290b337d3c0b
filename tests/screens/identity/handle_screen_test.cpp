// The public handle page over a registry the test answers: the claim button
// follows the availability line, a claim turns the page to the claimed mode,
// a delete asks first and a refused one keeps the handle, a listing turned on
// and dismissed sends nothing, and a foreign handle can only be forgotten.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "screens/identity/handle_screen.h"
#include "support/event_loop.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/handle_field.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

struct Registry {
    std::optional<std::string> mine;
    bool foreign = false, listed = false, confirmAnswer = true;
    std::optional<QString> nameAnswer;
    std::string releaseWord = "ok";
    std::vector<std::string> listings;
    int confirms = 0;
    HandleScreen::Ops ops() {
        HandleScreen::Ops o;
        o.myHandle = [this] { return mine; };
        o.foreign = [this] { return foreign; };
        o.listed = [this] { return listed; };
        o.listedName = [] { return std::string(); };
        o.release = [this](std::string) -> QCoro::Task<std::string> {
            if (releaseWord == "ok") mine.reset();
            co_return releaseWord;
        };
        o.setListing = [this](bool on, std::string name) -> QCoro::Task<std::string> {
            listings.push_back((on ? "on:" : "off:") + name);
            listed = on;
            co_return "ok";
        };
        o.forget = [this]() -> QCoro::Task<void> {
            mine.reset();
            foreign = false;
            co_return;
        };
        o.claimerOps = [this] {
            HandleClaimer::Ops c;
            c.servicesReady = [] { return true; };
            c.quiet = [] { return false; };
            c.linkedDevice = [] { return false; };
            c.check = [](std::string h) -> QCoro::Task<std::string> { co_return h == "amber" ? "free" : "taken"; };
            c.decoyCheck = c.check;
            c.claimCall = [](std::string, std::string, std::string) -> QCoro::Task<std::string> { co_return "ok"; };
            c.fetch = [](std::string) -> QCoro::Task<std::string> { co_return "error: none"; };
            c.faceKey = [] { return std::string("face"); };
            c.setMyHandle = [this](std::string h, std::string, std::string) -> QCoro::Task<void> {
                mine = h;
                co_return;
            };
            return c;
        };
        o.confirm = [this](QString, QString, QString) -> QCoro::Task<bool> {
            ++confirms;
            co_return confirmAnswer;
        };
        o.askName = [this](QString) -> QCoro::Task<std::optional<QString>> { co_return nameAnswer; };
        o.webHost = "https://zenfa.example";
        return o;
    }
};

class Handle : public ::testing::Test {
protected:
    Handle() {
        motion::setMotionStill(true);
        claimInvite() = []() -> QCoro::Task<std::optional<std::string>> {
            co_return std::optional<std::string>("zenfa://share?id=a-b-c");
        };
    }
    ~Handle() override {
        motion::setMotionStill(false);
        claimInvite() = {};
    }
    std::unique_ptr<HandleScreen> page() {
        auto p = std::make_unique<HandleScreen>(registry.ops(), [] {});
        p->resize(420, 800);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        return p;
    }
    Registry registry;
};

TEST_F(Handle, ClaimingAFreeHandleTurnsThePageToTheClaimedMode) {
    auto p = page();
    ASSERT_EQ(p->mode(), HandleScreen::Mode::claim);
    auto* field = dynamic_cast<kit::HandleField*>(p->findChild<QWidget*>("handleField"));
    auto* button = dynamic_cast<kit::VeskPrimaryButton*>(p->findChild<QWidget*>("handleClaim"));
    ASSERT_TRUE(field && button);
    field->setText("ab");
    EXPECT_FALSE(button->hasTap()) << "a text of the wrong shape cannot be claimed";
    field->setText(" Amber ");
    ASSERT_TRUE(test::spinUntil([&] { return p->claimer()->free(); }));
    button = dynamic_cast<kit::VeskPrimaryButton*>(p->findChild<QWidget*>("handleClaim"));
    ASSERT_TRUE(button && button->hasTap());
    test::runTask(p->claim());
    EXPECT_EQ(p->mode(), HandleScreen::Mode::claimed);
    EXPECT_EQ(p->shownHandle(), "amber");
    EXPECT_EQ(registry.mine, "amber");
    p->copyLink();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://zenfa.example/@amber");
}

TEST_F(Handle, DeletingAsksFirstAndARefusalKeepsTheHandle) {
    registry.mine = "amber";
    auto p = page();
    ASSERT_EQ(p->mode(), HandleScreen::Mode::claimed);
    registry.confirmAnswer = false;
    test::runTask(p->release());
    EXPECT_EQ(registry.confirms, 1);
    EXPECT_EQ(p->mode(), HandleScreen::Mode::claimed);
    registry.confirmAnswer = true;
    registry.releaseWord = "error: busy";
    test::runTask(p->release());
    EXPECT_EQ(p->mode(), HandleScreen::Mode::claimed);
    registry.releaseWord = "ok";
    test::runTask(p->release());
    EXPECT_EQ(p->mode(), HandleScreen::Mode::claim);
}

TEST_F(Handle, ListingAsksForANameAndADismissedSheetSendsNothing) {
    registry.mine = "amber";
    auto p = page();
    registry.nameAnswer = std::nullopt;
    test::runTask(p->setListed(true));
    EXPECT_TRUE(registry.listings.empty());
    registry.nameAnswer = QString("  Amber R. ");
    test::runTask(p->setListed(true));
    test::runTask(p->setListed(false));
    EXPECT_EQ(registry.listings, (std::vector<std::string>{"on:Amber R.", "off:"}));
}

TEST_F(Handle, AForeignHandleCanOnlyBeForgotten) {
    registry.mine = "amber";
    registry.foreign = true;
    auto p = page();
    ASSERT_EQ(p->mode(), HandleScreen::Mode::foreign);
    EXPECT_EQ(p->findChild<QWidget*>("handleDelete"), nullptr);
    QTest::mouseClick(p->findChild<QWidget*>("handleForget"), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return p->mode() == HandleScreen::Mode::claim; }));
    EXPECT_FALSE(registry.mine);
}

TEST(HandleLines, TheAvailabilityLineByWord) {
    int bridges = 0;
    HandleAvailability line([] {}, [&] { ++bridges; });
    const std::vector<std::pair<std::string, QString>> words{
        {"checking", "Checking…"}, {"taken", "Already taken"}, {"shape", "3 to 20 characters: a-z, 0-9 or _"}};
    for (const auto& [word, text] : words) {
        line.show(word, false, std::nullopt);
        EXPECT_EQ(line.lineText(), text) << word;
    }
    line.show("taken", false, std::string("amber_42"));
    EXPECT_TRUE(line.offersSuggestion());
    line.show("error: no tor", false, std::nullopt);
    EXPECT_TRUE(line.offersBridges());
    EXPECT_FALSE(line.offersSuggestion());
}

}  // namespace
}  // namespace zenfa
