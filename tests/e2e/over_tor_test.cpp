// Two installations in a private Tor network (the test runs inside
// testnet.sh): in "private" they become contacts and talk with every frame
// going through their tors, onion to onion or to the loopback relay through
// an exit; switched to "balanced" they talk on through the relay straight
// while one side's tor is stopped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "instance_client.h"

namespace zenfa::e2e {
namespace {

class OverTor : public InstancePair {
protected:
    void SetUp() override {
        if (!std::getenv("VESK_TOR_TEST_TORRC")) GTEST_SKIP() << "runs inside testnet.sh";
        // The program counts itself online only with a default route.
        if (!std::getenv("VESK_TESTNET_ONLINE")) GTEST_SKIP() << "the private network has no default route here";
        InstancePair::SetUp();
    }
};

TEST_F(OverTor, PrivateGoesThroughTorAndBalancedCarriesOnWithoutIt) {
    ASSERT_FALSE(a.start(relay.url(), "private").empty()) << "A did not start";
    ASSERT_FALSE(b.start(relay.url(), "private").empty()) << "B did not start";

    const std::string link = inviteLinkOf(a, 120s);
    ASSERT_FALSE(link.empty()) << "A made no invite link";
    const Json pasted = b.call("paste " + link, 60s);
    ASSERT_TRUE(pasted.value("added", false)) << pasted.dump();

    // B's first message reaches A through tor; A accepts and answers.
    send(b, a, "hello over tor", 120s);
    std::optional<Json> request;
    ASSERT_TRUE(until(
        [&] { return (request = a.contact([](const Json& c) { return !c.value("accepted", true); })).has_value(); },
        120s))
        << "B's first message did not reach A";
    ASSERT_TRUE(a.ok("accept " + b.id()));
    ASSERT_TRUE(arrives(a, b, {"hello over tor"}, 60s)) << a.messages(b.id()).dump();
    send(a, b, "one", 120s);
    ASSERT_TRUE(arrives(b, a, {"one"}, 120s)) << b.messages(a.id()).dump();

    // "balanced" with B's tor stopped: the relay carries on, straight.
    ASSERT_TRUE(a.ok("mode balanced"));
    ASSERT_TRUE(b.ok("mode balanced"));
    const Json stopped = b.call("torstop", 90s);
    ASSERT_TRUE(stopped.value("ok", false)) << stopped.dump();
    send(a, b, "two");
    EXPECT_TRUE(arrives(b, a, {"one", "two"}, 60s)) << b.messages(a.id()).dump();
    send(b, a, "three");
    EXPECT_TRUE(arrives(a, b, {"hello over tor", "three"}, 60s)) << a.messages(b.id()).dump();

    a.quit();
    b.quit();
}

}  // namespace
}  // namespace zenfa::e2e
