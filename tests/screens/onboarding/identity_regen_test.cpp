// "Try another" on the identity step over the real engine and a real
// everyday database: the new identity differs, and the old one's keys are
// gone from the database, the state and the engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/contacts/identity_regen.h"
#include "app/db/rows/row_text.h"
#include "app/db/vesk_db.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/lock_fixture.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "l10n/desktop_flag.h"
#include "screens/onboarding/onboarding_screen.h"
#include "support/event_loop.h"
#include "support/test_paths.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

VeskEngine& engine() {
    static VeskEngine made(test::binPath("libvesk.so"));
    return made;
}

TEST(IdentityRegeneration, TryAnotherReplacesTheIdentityAndWipesTheOldKeys) {
    test::LockFixture f;
    AppState state(&engine());
    // The first identity, as the first start makes it.
    const std::string first = engine().generateIdentity();
    const std::string firstEd = engine().myEdPrivkey(), firstX = engine().myXPrivkey();
    test::runTask(state.everydayDb().saveIdentity(first, firstEd, firstX));
    state.myId = first;
    state.session().myId = first;
    state.setMainKeys(AppState::MainKeys{firstEd, firstX});

    IdentityHooks hooks = identityHooksFor(state);
    hooks.signalStarted = []() -> QCoro::Task<> { co_return; };  // no Signal store here
    int invitePasses = 0;
    hooks.keepMyInvites = [&]() -> QCoro::Task<> {
        ++invitePasses;
        co_return;
    };
    offerIdentityRegeneration(std::move(hooks));
    int notified = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++notified; });

    for (bool still : {true, false}) {
        // Steps the last screen let go are deleted before anything is counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        motion::setMotionStill(still);
        const std::string before = state.myId;
        OnboardingOps ops = onboardingOpsFor(state);
        ops.myHandle = [] { return std::optional<std::string>(); };
        ASSERT_TRUE(ops.regenerateIdentity) << "the running program offers a fresh identity";
        OnboardingScreen s(ops, [] {});
        s.resize(420, 820);
        s.setAttribute(Qt::WA_DontShowOnScreen);
        s.show();
        s.go(1);
        ASSERT_TRUE(test::spinUntil([&] { return s.at() == 1 && !s.settling(); }));
        auto* words = s.findChild<QWidget*>("identityWords");
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->accessibleName(), QString::fromStdString(before).replace('-', ' '));
        QTest::mouseClick(s.findChild<QWidget*>("identityTryAnother"), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] {
            auto* now = s.findChild<QWidget*>("identityWords");
            return state.myId != before && now && now->accessibleName() == QString::fromStdString(state.myId).replace('-', ' ');
        }, std::chrono::seconds(15))) << "still " << still;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(invitePasses, 2);
    EXPECT_GE(notified, 2);

    // One identity row: the new one, with the engine's new keys.
    const std::optional<RowMap> row = test::runTask(state.everydayDb().loadIdentity());
    ASSERT_TRUE(row);
    EXPECT_EQ(rowTextOr(*row, "id"), state.myId);
    EXPECT_NE(state.myId, first);
    EXPECT_EQ(rowTextOr(*row, "ed_priv"), engine().myEdPrivkey());
    EXPECT_EQ(rowTextOr(*row, "x_priv"), engine().myXPrivkey());
    for (const std::string& old : {firstEd, firstX}) {
        EXPECT_NE(rowTextOr(*row, "ed_priv"), old);
        EXPECT_NE(rowTextOr(*row, "x_priv"), old);
    }
    ASSERT_TRUE(state.mainKeys);
    EXPECT_EQ(state.mainKeys->edPriv, engine().myEdPrivkey());
    EXPECT_FALSE(state.identityRestored);

    withdrawIdentityRegeneration();
    EXPECT_FALSE(onboardingOpsFor(state).regenerateIdentity) << "gone with the wiring";
    motion::setMotionStill(false);
}

}  // namespace
}  // namespace zenfa
