// The run record: poll gaps, drain runs, and what a quiet session shows.
#include "app/send/run_history.h"

#include <gtest/gtest.h>

#include "core/runtime/clock.h"
#include "support/event_loop.h"

namespace zenfa::test {
namespace {

QCoro::Task<std::optional<RunRecord>> keptRecord(RunRecord record) { co_return record; }

class RunRecordTest : public ::testing::Test {
protected:
    RunRecordTest() {
        history_.hooks.write = [this](RunRecord record) {
            written_.push_back(record);
            return nothingWritten();
        };
        history_.hooks.quiet = [this] { return quiet_; };
    }
    static QCoro::Task<void> nothingWritten() { co_return; }
    void after(std::int64_t ms) {
        clock_.advance(Millis(ms));
        history_._beat();
    }

    TestClock clock_;
    ScopedClock scoped_{clock_};
    RunHistory history_;
    std::vector<RunRecord> written_;
    bool quiet_ = false;
};

TEST_F(RunRecordTest, SilencesOverFiveMinutesAreGaps) {
    history_._beat();  // the first tick ever records no gap
    after(300'000);
    EXPECT_TRUE(history_.gaps().empty());
    after(300'001);
    ASSERT_EQ(history_.gaps().size(), 1u);
    EXPECT_EQ(history_.gaps()[0],
              std::to_string(clock_.nowMs() - 300'001) + "-" + std::to_string(clock_.nowMs()));
    const std::int64_t runStart = history_.pollRunSince();
    after(11'000);  // a new unbroken run, but no gap
    EXPECT_GT(history_.pollRunSince(), runStart);
    EXPECT_EQ(history_.gaps().size(), 1u);
    for (int i = 0; i < 30; ++i) after(400'000);
    EXPECT_EQ(history_.gaps().size(), RunHistory::kMaxGaps);
}

TEST_F(RunRecordTest, TheRecordIsWrittenAtMostOnceAMinuteByTicks) {
    for (int i = 0; i < 120; ++i) after(1'000);
    EXPECT_EQ(written_.size(), 2u);
    EXPECT_EQ(written_.back().lastListen, clock_.nowMs() - 58'000);
}

TEST_F(RunRecordTest, AStartAfterALongStopKeepsTheTimeAwayAsAGap) {
    RunRecord kept;
    kept.lastListen = clock_.nowMs() - 3'600'000;
    kept.jobRuns = 4;
    history_.hooks.load = [kept] { return keptRecord(kept); };
    runTask(history_.loadHeartbeat());
    history_._beat();
    EXPECT_EQ(history_.gaps().size(), 1u);
    EXPECT_EQ(history_.jobRuns(), 4);
    runTask(history_.clearHeartbeatHistory());
    EXPECT_TRUE(history_.gaps().empty());
    EXPECT_EQ(history_.jobRuns(), 0);
    EXPECT_EQ(history_.lastListenAt(), clock_.nowMs());
}

TEST_F(RunRecordTest, AQuietSessionShowsOnlyWhatCameAfterItBegan) {
    history_._beat();
    after(400'000);
    history_.noteJobRun();
    history_._noteDrain();
    history_.quietBegan(clock_.nowMs() + 1);
    quiet_ = true;
    EXPECT_TRUE(history_.gaps().empty());
    EXPECT_EQ(history_.jobRuns(), 0);
    EXPECT_EQ(history_.lastDrainAt(), 0);
    EXPECT_EQ(history_.lastJobAt(), 0);
    after(1);
    after(400'000);  // a gap that began with the quiet session
    history_.noteJobRun();
    EXPECT_EQ(history_.gaps().size(), 1u);
    EXPECT_EQ(history_.jobRuns(), 1);
    EXPECT_EQ(history_.shownTraffic(Json::object()), (RunHistory::Traffic{-1, -1, 0}));
}

TEST_F(RunRecordTest, TrafficSealedForTheClosedVaultIsNotShown) {
    history_._noteDrain();
    const std::int64_t drained = clock_.nowMs();
    clock_.advance(Millis(10'000));
    history_.sealedForVault(clock_.nowMs());
    Json transport = {{"lastEvRecv", clock_.nowMs() / 1000}, {"secs_since_recv", 0}, {"sub_count", 3},
                      {"subs", Json::array({"a", "hidden"})}};
    history_.hooks.hiddenKeys = [] { return std::set<std::string>{"hidden"}; };
    EXPECT_EQ(history_.shownRelayIn(transport), drained / 1000);
    EXPECT_EQ(history_.shownTraffic(transport), (RunHistory::Traffic{10, -1, 2}));
    history_.hooks.vaultOpen = [] { return true; };
    EXPECT_EQ(history_.shownRelayIn(transport), clock_.nowMs() / 1000);
}

}  // namespace
}  // namespace zenfa::test
