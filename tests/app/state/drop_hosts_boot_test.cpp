// The boot hands the engine the file-drop hosts of the preferences: a real
// boot over real databases and the real engine, read back from the trace
// the boot writes of the engine's answer.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/db/vesk_db.h"
#include "app/files/drop_hosts.h"
#include "app/files/drop_wiring.h"
#include "app/lock/lock_fixture.h"
#include "app/lock/vesk_container.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/trace.h"
#include "boot_run.h"
#include "support/event_loop.h"

namespace zenfa {
namespace {

using namespace std::chrono_literals;

class DropHostsBootTest : public ::testing::Test {
protected:
    DropHostsBootTest() {
        setDocumentsFolder(f.docs);
        setEverydayDb(nullptr);
        f.keys->write("bridge_mode", "direct");
        traceTo(f.root.file("trace.txt"));
    }
    ~DropHostsBootTest() override {
        stopTrace();
        setEverydayDb(nullptr);
        setDocumentsFolder({});
    }

    // Boots a state whose drops are joined as in the program; answers the
    // trace lines about the engine's file hosts.
    std::vector<std::string> bootAndRead() {
        auto state = std::make_unique<AppState>();
        BootSteps& steps = state->boot().steps();
        steps.startEngineIn = [](std::string) -> QCoro::Task<std::string> { co_return std::string("error: no tor"); };
        wireFileDrops(*state, steps);
        bool ended = false;
        test::startBoot(*state, ended);
        EXPECT_TRUE(test::spinUntil(
            [&] {
                return ended && state->signalReady.isCompleted() && !state->boot().signalBooting() &&
                       (state->bootError || state->containersOpened.isCompleted());
            },
            60s));
        EXPECT_TRUE(state->ready) << state->bootError.value_or("");
        std::ifstream in(f.root.file("trace.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("engine file hosts") != std::string::npos) lines.push_back(line);
        return lines;
    }

    test::LockFixture f;
};

TEST_F(DropHostsBootTest, AChosenHostReachesTheEngineAtBoot) {
    f.prefs->write(kDropHostsKey, R"({"f1":"https://files.example.org:8443"})");
    const auto lines = bootAndRead();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("engine file hosts: ok")) << lines[0];
}

TEST_F(DropHostsBootTest, WithoutAHostTheEngineIsToldNothing) {
    if (!dropHostsText(deploymentDropHosts()).value_or("").empty()) GTEST_SKIP() << "this build names a default host";
    f.prefs->write(kDropHostsKey, "");
    EXPECT_TRUE(bootAndRead().empty());
}

}  // namespace
}  // namespace zenfa
