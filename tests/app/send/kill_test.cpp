// A send killed with SIGKILL at its worst moments: the child process is this
// test program running one child case on the parent's database. After a
// restart the text is still queued, or already sent, and goes exactly once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "send_fixture.h"

namespace zenfa::test {
namespace {

constexpr const char* kChildDir = "ZENFA_SEND_CHILD_DIR";
constexpr const char* kChildStage = "ZENFA_SEND_CHILD_STAGE";
const std::string kKey(64, 'd');

QCoro::Task<bool> sessionYes() { co_return true; }
QCoro::Task<SealedFor> asIs(std::string, std::string envelope) { co_return SealedFor{envelope, 0}; }
// A route that never answers: the send is under way when the kill comes.
QCoro::Task<std::string> hangs() {
    co_await sleepFor(Millis(3'600'000));
    co_return "error: relay timeout";
}
QCoro::Task<std::string> okAnswer() { co_return "ok"; }

// The ports of a database with a back-paired contact over the relay.
void wirePorts(AppState& state, VeskDb* db) {
    SendPorts& p = state.outbox().ports();
    p.liveDb = [db] { return db; };
    p.hasSession = [](std::string) { return sessionYes(); };
    p.seal = [](std::string peer, std::string envelope) { return asIs(std::move(peer), std::move(envelope)); };
    p.mySender = [] { return wire::SenderInfo{"me-me-me", std::string(64, 'e'), "me.onion", std::string(64, 'f'), {}}; };
    state.sendMode = "balanced";
}

// The child: drains the parent's database and says where it is on stdout.
TEST(SendKillChild, DrainsAndWaitsToBeKilled) {
    const char* dir = std::getenv(kChildDir);
    if (!dir) GTEST_SKIP() << "runs only as the child of SendKill";
    const std::string stage = std::getenv(kChildStage);
    VeskEngine engine(binPath("libvesk.so"));
    AppState state(&engine);
    auto db = VeskDb::withKey(VeskContainer::decoyVault, dir, kKey);
    runTask(db->open());
    wirePorts(state, db.get());
    SendPorts& p = state.outbox().ports();
    p.relaySend = [stage](std::int32_t, std::string, std::string) {
        std::cout << "sending" << std::endl;
        return stage == "mid-send" ? hangs() : okAnswer();
    };
    QObject::connect(&state, &AppState::changed, [&] {
        // The chat's revision moves once the row is marked sent.
        if (state.outbox().chatRevOf("p") > 0) std::cout << "marked" << std::endl;
    });
    state.outbox().drainOutbox();
    spinUntil([] { return false; }, std::chrono::seconds(60));
}

class SendKill : public ::testing::Test {
protected:
    SendKill() {
        auto db = VeskDb::withKey(VeskContainer::decoyVault, folder_.path(), kKey);
        runTask(db->open());
        db->held()->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired) "
                            "VALUES ('p', '', 'xp', 0, 0, 1)");
        SaveMessage m{"p", "out", "survives", "killed00000001"};
        m.sent = 0;
        m.sentAt = Clock::current().nowMs() - 60'000;
        runTask(db->saveMessage(m));
        db->close();
    }

    // Starts the child at `stage`, waits for `line` on its stdout, then kills it with SIGKILL.
    void killChildAt(const std::string& stage, const std::string& line) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            setenv(kChildDir, folder_.path().c_str(), 1);
            setenv(kChildStage, stage.c_str(), 1);
            const std::string self = binPath("test_app_send");
            execl(self.c_str(), self.c_str(), "--gtest_filter=SendKillChild.*", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string seen;
        char buffer[256];
        while (seen.find(line + "\n") == std::string::npos) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out[0]);
        ASSERT_NE(seen.find(line + "\n"), std::string::npos) << seen;
        EXPECT_TRUE(WIFSIGNALED(status));
    }

    // After the restart: the row's state, then one drain with a relay that
    // answers "ok"; answers how many sends that drain made.
    int restartAndDrain(std::int64_t& sentBefore, std::int64_t& sentAfter) {
        VeskEngine engine(binPath("libvesk.so"));
        AppState state(&engine);
        auto db = VeskDb::withKey(VeskContainer::decoyVault, folder_.path(), kKey);
        runTask(db->open());
        wirePorts(state, db.get());
        int sends = 0;
        state.outbox().ports().relaySend = [&sends](std::int32_t, std::string, std::string) {
            ++sends;
            return okAnswer();
        };
        auto sentNow = [&] { return db->held()->scalar("SELECT sent FROM messages WHERE msg_uid = 'killed00000001'").asInt(); };
        sentBefore = sentNow();
        runTask(state.outbox().drainOutbox(true));
        spinUntil([&] { return state.outbox().attemptsRunning() == 0; });
        sentAfter = sentNow();
        db->close();
        return sends;
    }

    TempFolder folder_;
};

TEST_F(SendKill, KilledWhileTheRouteIsOutTheTextIsStillQueuedAndGoesOnce) {
    killChildAt("mid-send", "sending");
    std::int64_t before = 0, after = 0;
    EXPECT_EQ(restartAndDrain(before, after), 1);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
}

TEST_F(SendKill, KilledRightAfterItWasMarkedSentItIsNotSentAgain) {
    killChildAt("sent", "marked");
    std::int64_t before = 0, after = 0;
    EXPECT_EQ(restartAndDrain(before, after), 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace zenfa::test
