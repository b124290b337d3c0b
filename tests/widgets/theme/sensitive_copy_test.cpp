// Sensitive copies: the one-minute clearing, the lock rules and the platform's part.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "core/runtime/channels.h"
#include "core/runtime/clock.h"
#include "widgets/theme/sensitive_copy.h"

namespace zenfa {
namespace {

class SensitiveCopyTest : public ::testing::Test {
protected:
    void SetUp() override { clipboard()->setText("before"); }
    void TearDown() override {
        dropOurClip({.wipe = true});
        setClipGoesWithLock(nullptr);
        ChannelRegistry::instance().drop("vesk/platform");
    }
    static QClipboard* clipboard() { return QGuiApplication::clipboard(); }

    TestClock clock;
    ScopedClock scoped{clock};
};

TEST_F(SensitiveCopyTest, TakenBackAfterAMinuteOnlyIfStillThere) {
    copySensitive("secret address");
    EXPECT_EQ(clipboard()->text(), "secret address");
    EXPECT_EQ(ourClip(), "secret address");
    clock.advance(Millis(59'999));
    EXPECT_EQ(clipboard()->text(), "secret address");
    clock.advance(Millis(1));
    EXPECT_EQ(clipboard()->text(), "");
    EXPECT_EQ(ourClip(), std::nullopt);

    copySensitive("code 1234");
    clipboard()->setText("the user's own text");
    clock.advance(kSensitiveClipLife);
    EXPECT_EQ(clipboard()->text(), "the user's own text");
}

TEST_F(SensitiveCopyTest, ANewCopyReplacesTheTimer) {
    copySensitive("first");
    clock.advance(Millis(30'000));
    copySensitive("second");
    clock.advance(Millis(30'000));
    EXPECT_EQ(clipboard()->text(), "second");  // the first timer is gone
    clock.advance(Millis(30'000));
    EXPECT_EQ(clipboard()->text(), "");
}

TEST_F(SensitiveCopyTest, KeptCopiesStayButGoWithALockInAQuietSession) {
    bool quiet = false;
    setClipGoesWithLock([&] { return quiet; });
    copySensitive("message text", true);
    EXPECT_FALSE(ourClipTimerPending());
    clock.advance(Millis(120'000));
    EXPECT_EQ(clipboard()->text(), "message text");
    // An everyday session's lock leaves it.
    dropOurClip({.quietOnly = true});
    EXPECT_EQ(clipboard()->text(), "message text");

    quiet = true;
    copySensitive("quiet text", true);
    EXPECT_TRUE(ourClipGoesWithLock());
    dropOurClip({.quietOnly = true});
    EXPECT_EQ(clipboard()->text(), "");
    EXPECT_EQ(ourClip(), std::nullopt);
}

TEST_F(SensitiveCopyTest, LockWithTheVaultOpenEmptiesWhateverIsThere) {
    copySensitive("vault key");
    clipboard()->setText("copied elsewhere");
    dropOurClip({.all = true});
    EXPECT_EQ(clipboard()->text(), "");
    EXPECT_EQ(ourClip(), std::nullopt);
    EXPECT_FALSE(ourClipTimerPending());
}

TEST_F(SensitiveCopyTest, NothingOnRecordDoesNothing) {
    dropOurClip();
    dropOurClip({.quietOnly = true});
    EXPECT_EQ(clipboard()->text(), "before");
    // A wipe acts even without a record, and empties only what it must.
    dropOurClip({.wipe = true});
    EXPECT_EQ(clipboard()->text(), "");
}

TEST_F(SensitiveCopyTest, APlatformThatAnswersDoesTheWork) {
    Json cleared;
    int labelled = 0;
    auto& channels = ChannelRegistry::instance();
    channels.handle("vesk/platform", "copySensitive", [](const Json& args) {
        EXPECT_EQ(args.value("text", ""), "host copy");
        return Json(true);
    });
    channels.handle("vesk/platform", "clearClip", [&](const Json& args) {
        cleared = args;
        return Json(false);  // false still means handled
    });
    channels.handle("vesk/platform", "clearOurClip", [&](const Json&) {
        ++labelled;
        return Json(true);
    });
    copySensitive("host copy");
    EXPECT_EQ(clipboard()->text(), "before");  // the host copied it
    clock.advance(kSensitiveClipLife);
    EXPECT_EQ(cleared, (Json{{"text", "host copy"}, {"force", false}, {"any", false}}));
    EXPECT_EQ(ourClip(), std::nullopt);
    EXPECT_EQ(clipboard()->text(), "before");

    dropLabelledClip();
    EXPECT_EQ(labelled, 1);

    // A host that answers false to the copy leaves it to the program.
    channels.handle("vesk/platform", "copySensitive", [](const Json&) { return Json(false); });
    copySensitive("own copy");
    EXPECT_EQ(clipboard()->text(), "own copy");
    // A host whose clearing fails leaves it to the program too.
    channels.handle("vesk/platform", "clearClip", [](const Json&) -> Json { throw std::runtime_error("gone"); });
    dropOurClip();
    EXPECT_EQ(clipboard()->text(), "");
}

}  // namespace
}  // namespace zenfa
