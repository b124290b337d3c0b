// The link summary the screens draw: its kind by send mode, network and Tor
// state, when it turns by itself, and its texts.
#include "app/send/link_view_of.h"

#include <gtest/gtest.h>

#include "send_fixture.h"

namespace zenfa::test {
namespace {

TEST(LinkViewOf, KindsAndTheirTurns) {
    constexpr std::int64_t t = 1'000'000;
    auto facts = [](std::string mode, TorState status) {
        LinkFacts f;
        f.sendMode = std::move(mode);
        f.now = t;
        f.torStatus = status;
        f.torWasUp = true;
        return f;
    };
    struct Case {
        const char* name;
        LinkFacts f;
        LinkKind kind;
        bool held;
        std::optional<std::int64_t> turnsAt;
        std::string text;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, LinkFacts f, LinkKind kind, bool held, std::optional<std::int64_t> turns,
                   std::string text) { cases.push_back({name, std::move(f), kind, held, turns, std::move(text)}); };

    LinkFacts f = facts("private", TorState::off);
    f.online = false;
    add("offline with Tor off is off", f, LinkKind::off, false, std::nullopt, "Tor off");
    f.torStatus = TorState::starting;
    add("offline with Tor starting", f, LinkKind::offline, false, std::nullopt, "Offline");

    f = facts("private", TorState::reachable);
    f.torReady = true;
    add("ready", f, LinkKind::ready, false, std::nullopt, "Tor ready");
    f.startCaught = false;
    add("ready while catching up", f, LinkKind::ready, false, std::nullopt, "Getting new messages");
    f.torReady = false;
    f.lastTorReadyAt = t - 5'000;
    add("held ready says ready even while catching up", f, LinkKind::ready, true, t + 15'000, "Tor ready");
    f.lastTorReadyAt = t - 20'000;
    add("grace over", f, LinkKind::relayWait, false, std::nullopt, "Waiting for a relay");
    f.torWasUp = false;
    add("first relay wait", f, LinkKind::relayWait, false, std::nullopt, "Connecting");

    f = facts("private", TorState::starting);
    add("starting without a start time", f, LinkKind::connecting, false, std::nullopt, "Starting Tor");
    f.torStartedAt = t - 10'000;
    add("connecting phase", f, LinkKind::connecting, false, t + 20'000, "Starting Tor");
    f.torStartedAt = t - 30'000;
    f.percent = 45;
    add("climbing", f, LinkKind::climbing, false, std::nullopt, "Starting Tor · 45%");

    f = facts("balanced", TorState::off);
    add("balanced, relays answer", f, LinkKind::relay, false, std::nullopt, "Fast · connected");
    f.relaysDownSince = t - 19'999;
    add("balanced, relays silent under 20 s", f, LinkKind::relay, false, t + 1, "Fast · connected");
    f.relaysDownSince = t - 20'000;
    add("balanced, relays silent 20 s", f, LinkKind::relayDown, false, std::nullopt, "Servers not answering");
    add("fast", facts("fast", TorState::off), LinkKind::relay, false, std::nullopt, "Fast · connected");

    for (const Case& c : cases) {
        const LinkView view = linkViewOf(c.f);
        EXPECT_EQ(view.kind, c.kind) << c.name;
        EXPECT_EQ(view.held, c.held) << c.name;
        EXPECT_EQ(view.nextChangeMs, c.turnsAt) << c.name;
        EXPECT_EQ(view.text, c.text) << c.name;
    }
    // The spoken text of the climb leaves the percent out.
    LinkFacts climbing = facts("private", TorState::starting);
    climbing.torStartedAt = t - 60'000;
    climbing.percent = 80;
    EXPECT_EQ(linkViewOf(climbing).spoken, "Starting Tor");
}

}  // namespace
}  // namespace zenfa::test
