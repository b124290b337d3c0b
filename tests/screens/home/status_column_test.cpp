// The status cards of the chats tab: which card shows for which state, the
// automatic strip's actions, the history copy card's forms, what the answers
// do to the state and its store, and the cards' pictures in both palettes.
#include "screens/home/status_column.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "app/db/key_store_call.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/store/key_store.h"
#include "screens/home/home_screen.h"
#include "screens/home/surface_page.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/route_merged_card.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa::home {
namespace {

using namespace std::chrono_literals;

class StatusTest : public ::testing::Test {
protected:
    StatusTest() {
        setUpVeskFonts();
        motion::FrameClock::instance().forgetPendingFrame();
        motion::setMotionStill(true);
        kit::setDesktopBuild(true);
    }
    ~StatusTest() override {
        kit::setDesktopBuild(false);
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        motion::FrameClock::instance().forgetPendingFrame();
    }
    static QStringList labels(kit::HomeCard* card) {
        QStringList out;
        for (QWidget* w : card->actions())
            if (auto* a = dynamic_cast<kit::CardAction*>(w)) out << a->label() + (a->fillNow().alpha() ? "*" : "");
        return out;
    }
};

TEST_F(StatusTest, TheBridgeCardsShowOneAtATimeAndTheOtherCardsFollowTheirConditions) {
    StatusColumn column({});
    struct Case {
        StatusInputs in;
        QStringList shown;
    };
    HistoryCopyStage copying{.step = "copying", .done = 3, .all = 10, .title = "Copying"};
    const Case cases[] = {
        {{}, {}},
        {{.bridgeCard = "offer"}, {"auto-offer"}},
        {{.bridgeCard = "hint", .relayDown = true}, {"bridges", "relay-down"}},
        {{.bridgeCard = "stuck", .routeMergeDue = true}, {"bridges-stuck", "merged"}},
        {{.offline = {.offlineSecs = 600}, .helperGoneDue = true}, {"offline", "helper-gone"}},
        // The decoy or a quiet container hides the own-device cards whatever the sources hold.
        {{.decoy = true, .linkNotice = std::pair<std::string, std::string>{"New device", "x"}, .historyCopy = copying},
         {}},
        {{.quiet = true, .historyCopy = copying}, {}},
        {{.linkNotice = std::pair<std::string, std::string>{"New device", "x"}, .historyCopy = copying},
         {"link-notice", "history-copy"}},
        // The backup reminder: not with the vault open, not on a linked computer.
        {{.backupDue = true}, {"computer-backup"}},
        {{.vaultOpen = true, .backupDue = true}, {}},
        {{.linked = true, .backupDue = true}, {}},
        // Never on the computer; the push card never at all.
        {{.nudgeDue = true}, {}},
        {{.linkedComing = true}, {"linked-coming"}},
    };
    for (const Case& c : cases) {
        column.setInputs(c.in);
        EXPECT_EQ(column.shownIds(), c.shown) << c.shown.join(",").toStdString();
    }
    EXPECT_EQ(column.card("google-push")->formKey(), "no-google-push");
    EXPECT_EQ(column.card("google-push")->heightForWidth(400), 0);
}

TEST_F(StatusTest, TheAutomaticStripOrdersItsActionsByTheLineAndTheFirstRun) {
    int retries = 0, sheets = 0, pages = 0;
    StatusColumn column({.bridgeRetry = [&] { ++retries; },
                         .friendLinesSheet = [&] { ++sheets; },
                         .bridgesPage = [&] { ++pages; }});
    column.setInputs({.bridgeCard = "auto", .bridgeLine = {.title = "Finding a way"}, .firstAutoStuck = true});
    kit::HomeCard* strip = column.card("auto");
    ASSERT_TRUE(strip->shown());
    // Without a line action the paste action is the filled one.
    EXPECT_EQ(labels(strip), (QStringList{"Paste a bridge*", "Details"}));
    EXPECT_EQ(strip->spec().body, "Still connecting? Connect once through a VPN, or paste bridges.");
    column.setInputs({.bridgeCard = "auto",
                      .bridgeLine = {.title = "Blocked", .detail = "No bridge answered", .rose = true,
                                     .action = BridgeLineAction::tryAgain, .offersFast = true},
                      .firstAutoStuck = true});
    QCoreApplication::processEvents();
    EXPECT_EQ(labels(strip), (QStringList{"Try again*", "Paste a bridge", "Use Fast", "Details"}));
    EXPECT_EQ(strip->spec().body, "No bridge answered\u2028Still connecting? Connect once through a VPN, or paste bridges.");
    EXPECT_EQ(strip->spec().tone.now(), VeskColors::rose());
    for (QWidget* w : strip->actions()) static_cast<kit::CardAction*>(w)->activate();
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(pages, 1);
    column.setInputs({.bridgeCard = "stuck"});
    EXPECT_FALSE(strip->shown());
}

TEST(HistoryCopyCard, ShowsUntilTheFinishedCopyIsSeenWithABarOnlyWhileCopying) {
    struct Case {
        std::optional<HistoryCopyStage> stage;
        bool seen;
        bool shown;
        std::optional<double> progress;
        QString body;
    };
    const Case cases[] = {
        {std::nullopt, false, false, std::nullopt, ""},
        {HistoryCopyStage{.step = "whole", .body = "All here"}, true, false, std::nullopt, "All here"},
        {HistoryCopyStage{.step = "whole", .body = "All here"}, false, true, std::nullopt, "All here"},
        // Items counted, still making: no bar yet.
        {HistoryCopyStage{.step = "making", .done = 0, .all = 40, .body = "Getting ready"}, false, true, std::nullopt,
         "Getting ready"},
        {HistoryCopyStage{.step = "copying", .done = 10, .all = 40, .body = "Copying"}, false, true, 0.25, "Copying"},
        // A running copy with bytes counted says its size instead.
        {HistoryCopyStage{.step = "copying", .done = 50, .all = 40, .bytes = 2048, .sizeText = "2 KB"}, false, true,
         1.0, "2 KB in all"},
    };
    for (const Case& c : cases) {
        const HistoryCopyLook look = historyCopyLook(c.stage, c.seen, false);
        EXPECT_EQ(look.shown, c.shown) << c.body.toStdString();
        EXPECT_EQ(look.progress, c.progress) << c.body.toStdString();
        if (c.stage) {
            EXPECT_EQ(look.body, c.body);
        }
    }
}

TEST_F(StatusTest, UsePrivateMarksTheMergeSeenOnlyWhenTheModeChanged) {
    bool fail = true;
    int seen = 0;
    std::vector<std::string> modes;
    StatusColumn column({.setSendMode = [&](std::string mode) -> QCoro::Task<> {
                             modes.push_back(mode);
                             if (fail) throw std::runtime_error("busy");
                             co_return;
                         },
                         .routeMergeSeen = [&] { ++seen; }});
    column.setInputs({.routeMergeDue = true});
    column.mergedCard()->usePrivate()->activate();
    EXPECT_EQ(seen, 0);
    fail = false;
    column.mergedCard()->usePrivate()->activate();
    EXPECT_EQ(seen, 1);
    column.mergedCard()->closeButton()->activate();
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(modes, (std::vector<std::string>{"private", "private"}));
}

TEST_F(StatusTest, TheHomeOnTheStateStoresTheMergeAnswerAndDropsTheRelayHintForTheRun) {
    auto store = std::make_shared<MemoryKeyStore>();
    auto before = installKeyStore(store);
    {
        AppState state;
        state.sendMode = "balanced";
        state.transport().routeMergeNote = "due";
        HomeScreen home(&state);
        home.setAttribute(Qt::WA_DontShowOnScreen);
        home.resize(1100, 720);
        home.show();
        StatusColumn* column = home.chats()->status();
        ASSERT_TRUE(column->mergedCard()->shown());
        column->mergedCard()->gotIt()->activate();
        EXPECT_FALSE(column->mergedCard()->shown());
        for (int i = 0; i < 200 && keyStoreEditsPending(); ++i) QTest::qWait(5);
        EXPECT_EQ(store->read("route_merge_note"), "done");
        // "Keep waiting" on the relay hint keeps nothing and holds for this run.
        column->card("relay-down")->setShown(true);
        static_cast<kit::CardAction*>(column->card("relay-down")->actions().at(1))->activate();
        EXPECT_TRUE(state.transport().relayHintOff);
        EXPECT_FALSE(column->card("relay-down")->shown());
    }
    installKeyStore(before);
}

TEST_F(StatusTest, TheCardsLookTheSameInBothPalettes) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        for (int sheet = 0; sheet < 2; ++sheet) {
            auto* column = new StatusColumn({});
            StatusInputs in;
            if (sheet == 0) {
                in.bridgeCard = "auto";
                in.bridgeLine = {.title = "Tor is blocked here", .detail = "Trying another bridge",
                                 .action = BridgeLineAction::tryAgain, .offersFast = true};
                in.firstAutoStuck = true;
                in.relayDown = true;
                in.routeMergeDue = true;
            } else {
                in.helperGoneDue = true;
                in.helperGoneWasGoogle = true;
                in.backupDue = true;
                in.linkNotice = std::pair<std::string, std::string>{"New device linked", "Laptop, today at 09:12"};
                in.historyCopy = HistoryCopyStage{.step = "copying", .done = 30, .all = 40, .title = "Copying your chats",
                                                  .body = "From your phone"};
            }
            column->setInputs(in);
            QWidget page;
            test::putOnSurface(page, column, 400, {0, 8, 0, 8});
            test::expectLooksLikeReference(test::renderOffscreen(&page),
                                           test::sourceFolder("tests/screens/home/reference"),
                                           QString("%1-cards-%2").arg(sheet == 0 ? "network" : "device",
                                                                       light ? "light" : "dark"));
        }
    }
}

}  // namespace
}  // namespace zenfa::home
