// The boot with the program's joins over a real data folder: the drain the
// boot starts sends what the outbox holds, arrivals are filed into the
// current data view, a switch to the hidden-chat vault moves both pipelines
// to its database, and a wipe stills the work of every timer.
#include "wiring_fixture.h"

namespace zenfa {
namespace {

TEST_F(WiringTest, TheBootStartsTheDrainAndFilesArrivalsIntoTheCurrentSession) {
    boot();
    EXPECT_TRUE(state->boot().timersRunning());
    EXPECT_EQ(state->transport().netKinds, "ethernet");
    ASSERT_TRUE(connectionChanged);
    connectionChanged({"none"});
    EXPECT_FALSE(state->transport().platformOnline);
    connectionChanged({"wifi"});
    EXPECT_TRUE(state->transport().online);

    meetAlice();
    queueText("out-1", "leaves by the drain");
    // No one asks for a pass: the boot's 20 s drain finds the row.
    ASSERT_TRUE(drive([&] { return sentOf(*everydayDb(), "out-1") == 1; })) << sentOf(*everydayDb(), "out-1");
    EXPECT_EQ(uidsAliceGot(), std::vector<std::string>{"out-1"});

    awaitTask(state->boot().steps().receiveOnion({fromAlice("came in", "in-1")}));
    std::vector<std::string> shown;
    for (const auto& row : awaitTask(currentSession()->messagesFor("alice")))
        if (rowTextOr(row, "direction") == "in") shown.push_back(rowTextOr(row, "plaintext"));
    EXPECT_EQ(shown, std::vector<std::string>{"came in"});

    // The chat list reads the same view.
    awaitTask(state->boot().steps().refreshContacts());
    const auto& lines = state->session().lists.contactPreviews;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].id, "alice");
    EXPECT_EQ(lines[0].lastLine, "came in");
    EXPECT_FALSE(lines[0].hidden);
}

TEST_F(WiringTest, ASwitchIntoTheVaultMovesBothPipelinesToItsDatabase) {
    boot();
    meetAlice();
    vault::AppStateVault& work = wiring->vault().work();
    const auto before = currentSession();
    openVault();
    const auto opened = currentSession();
    ASSERT_NE(opened, before);
    ASSERT_NE(opened->vault(), nullptr);
    EXPECT_FALSE(opened->isHidden("alice"));

    EXPECT_EQ(awaitTask(work.hideChats({}, {"alice"})), 1);
    // The move built the view again: alice's chat is the vault's now.
    ASSERT_NE(currentSession(), opened);
    ASSERT_TRUE(currentSession()->isHidden("alice"));
    VeskDb& vaultDb = *currentSession()->vault();
    // The lists follow the move.
    ASSERT_TRUE(drive([&] {
        const auto& lines = state->session().lists.contactPreviews;
        return lines.size() == 1 && lines[0].id == "alice" && lines[0].hidden;
    }));

    awaitTask(state->boot().steps().receiveOnion({fromAlice("into the vault", "in-v")}));
    const auto hidden = texts(vaultDb, "alice");
    EXPECT_NE(std::find(hidden.begin(), hidden.end(), "into the vault"), hidden.end());
    EXPECT_TRUE(texts(*everydayDb(), "alice").empty());

    queueText("out-v", "leaves from the vault");
    EXPECT_EQ(sentOf(*everydayDb(), "out-v"), -99);
    ASSERT_TRUE(drive([&] { return sentOf(vaultDb, "out-v") == 1; })) << sentOf(vaultDb, "out-v");
    EXPECT_EQ(uidsAliceGot(), std::vector<std::string>{"out-v"});
}

TEST_F(WiringTest, AWipeStillsTheWorkOfEveryTimer) {
    boot();
    std::map<std::string, int> ticks;
    BootSteps& steps = state->boot().steps();
    auto status = steps.takeTorStatus;
    steps.takeTorStatus = [&ticks, status](const std::string& report) {
        ++ticks["status"];
        return status(report);
    };
    auto unseal = steps.unseal;
    steps.unseal = [&ticks, unseal] {
        ++ticks["onion"];
        return unseal();
    };
    steps.beat = [&ticks] { ++ticks["relay"]; };
    steps.sweepBurns = [&ticks](bool) -> QCoro::Task<int> {
        ++ticks["sweep"];
        co_return 0;
    };
    SendPorts& p = state->outbox().ports();
    p.tickUpkeep = [&ticks] { ++ticks["outbox"]; };
    p.askForMissingSlices = [&ticks] { ++ticks["slices"]; };

    runFor(45'000);
    for (const char* timer : {"status", "onion", "relay", "sweep", "outbox", "slices"})
        EXPECT_GT(ticks[timer], 0) << timer;

    WipeHooks& hooks = wipeHooks();
    hooks.exit = [](int) {};
    hooks.engineHold = []() -> QCoro::Task<void> { co_return; };
    hooks.databases = []() -> QCoro::Task<void> { co_return; };
    runDetached(wipeVesk({.stay = true}));
    EXPECT_TRUE(state->wipeBegun);
    ticks.clear();
    runFor(45'000);
    for (const char* timer : {"status", "onion", "relay", "sweep", "outbox", "slices"})
        EXPECT_EQ(ticks[timer], 0) << timer;
}

}  // namespace
}  // namespace zenfa
