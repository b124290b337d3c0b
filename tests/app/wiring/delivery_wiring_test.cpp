// The run record and the screenshot words joined to the running program: the
// record kept in the preference store outlives a restart, the time the
// program was not running becomes a gap, and every envelope sent to a
// contact carries the capability words but, on the computer, no screenshot word.
#include "wiring_fixture.h"

#include "app/send/app_state_delivery.h"
#include "core/wire/typing_caps.h"

namespace zenfa {
namespace {

TEST_F(WiringTest, TheRunRecordOutlivesARestartAndEnvelopesCarryTheCapabilities) {
    const std::int64_t stoppedAt = clock.nowMs() - 600'000;
    f.prefs->write("hb.listen", std::to_string(stoppedAt));
    f.prefs->write("hb.gaps", R"(["1-2"])");
    f.prefs->write("hb.jobs", "3");
    boot();
    RunHistory& history = state->delivery().history();
    ASSERT_TRUE(drive([&] { return history.gaps().size() == 2; })) << history.gaps().size();
    EXPECT_EQ(history.gaps()[1].rfind(std::to_string(stoppedAt) + "-", 0), 0u);
    EXPECT_EQ(history.jobRuns(), 3);
    ASSERT_TRUE(drive([&] {
        const auto kept = f.prefs->read("hb.gaps");
        return kept && Json::parse(*kept).size() == 2;
    }));

    meetAlice();
    queueText("out-1", "with the words");
    ASSERT_TRUE(drive([&] { return sentOf(*everydayDb(), "out-1") == 1; }));
    const wire::UnwrappedMessage got = wire::unwrapMessage(aliceOpens(wires.back()));
    EXPECT_EQ(got.caps, wire::myCaps(true));
    EXPECT_FALSE(got.shots.has_value());
}

}  // namespace
}  // namespace zenfa
