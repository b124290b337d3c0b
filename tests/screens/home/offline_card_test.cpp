// The offline and linked-chats cards: when the offline card shows, how it
// says the time, its first answer by the valve's stage, and its picture.
#include "screens/home/offline_card.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QVBoxLayout>

#include "widgets/kit/badges.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {
namespace {

TEST(OfflineCardLook, ShowsAfterFiveMinutesWithANetworkAndSaysHowLong) {
    struct Case {
        OfflineInputs in;
        bool shown;
    };
    const Case cases[] = {
        {{.offlineSecs = 299}, false},
        {{.offlineSecs = 300}, true},
        {{.offlineSecs = 900, .deviceOnline = false}, false},
        {{.offlineSecs = 900, .captiveWait = true}, false},
        {{.offlineSecs = 900, .quiet = true}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(offlineCardLook(c.in).shown, c.shown) << c.in.offlineSecs;
    EXPECT_EQ(offlineDuration(59 * 60 + 59), "59 minutes");
    EXPECT_EQ(offlineDuration(60), "1 minute");
    EXPECT_EQ(offlineDuration(3600), "an hour");
    EXPECT_EQ(offlineDuration(2 * 3600 - 1), "an hour");
    EXPECT_EQ(offlineDuration(2 * 3600), "2 hours");
    EXPECT_EQ(offlineCardLook({.offlineSecs = 7200}).body,
              "Tor has not been able to connect for 2 hours. Nothing can arrive or leave until it does.");
}

TEST(OfflineCardLook, TheFirstAnswerFollowsTheValveAndIsInertWhileItWorks) {
    motion::setMotionStill(true);
    int reconnects = 0, restarts = 0;
    OfflineCard card({.reconnect = [&] { ++reconnects; }, .restart = [&] { ++restarts; }, .whatIsWrong = {}});
    card.resize(380, card.heightForWidth(380));
    card.setInputs({.offlineSecs = 600, .stage = ValveStage::working});
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.look().action, "Reconnecting");
    EXPECT_FALSE(card.firstAction()->hasTap());
    card.setInputs({.offlineSecs = 600, .stage = ValveStage::restart});
    card.firstAction()->activate();
    card.setInputs({.offlineSecs = 600});
    EXPECT_EQ(card.look().action, "Reconnect");
    card.firstAction()->activate();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(reconnects, 1);
    card.setInputs({.offlineSecs = 10});
    EXPECT_FALSE(card.shown());
    EXPECT_EQ(card.formKey(), "no-offline");
    motion::setMotionStill(false);
}

TEST(OfflineCardLook, TheCardsLookTheSameInBothPalettes) {
    motion::setMotionStill(true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VeskColors::ink());
        page.setPalette(palette);
        auto* column = new QVBoxLayout(&page);
        auto* offline = new OfflineCard({});
        offline->setInputs({.offlineSecs = 3 * 3600});
        column->addWidget(offline);
        auto* linked = new LinkedComingCard;
        linked->setComing(true);
        column->addWidget(linked);
        page.resize(400, page.sizeHint().height());
        test::expectLooksLikeReference(test::renderOffscreen(&page), test::sourceFolder("tests/screens/home/reference"),
                                       QString("status-cards-%1").arg(light ? "light" : "dark"));
    }
    VeskColors::setLight(false);
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa::home
