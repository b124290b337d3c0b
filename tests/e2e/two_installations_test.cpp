// Two installations, each a complete program instance in its own process
// with its own data folder and vault, become contacts through an invite link
// and talk through the third-party relay on loopback, straight (their tors
// reach nothing past loopback). Every wait is bounded; the run takes about
// a minute and a half.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "instance_client.h"
#include "support/quiet_tor.h"

namespace zenfa::e2e {
namespace {

class TwoInstallations : public InstancePair {
protected:
    // Each instance's tor reaches nothing past loopback.
    test::QuietTor quietTor{folder.file("quiet.torrc")};
};

TEST_F(TwoInstallations, BecomeContactsThroughAnInviteLinkAndTalkThroughTheRelay) {
    ASSERT_FALSE(a.start(relay.url()).empty()) << "A did not start";
    ASSERT_FALSE(b.start(relay.url()).empty()) << "B did not start";

    // A's invite link, pasted at B.
    const std::string link = inviteLinkOf(a);
    ASSERT_FALSE(link.empty()) << "A made no invite link";
    const Json pasted = b.call("paste " + link, 30s);
    ASSERT_TRUE(pasted.value("added", false)) << pasted.dump();
    // The invite carries A's prekeys and first-contact address: B holds a
    // session with A at once and knows where to write first.
    const auto knowsA = [&] {
        return b.contact([&](const Json& c) {
                    return c.value("id", "") == a.id() && c.value("session", false) && c.value("fc", false);
                })
            .has_value();
    };
    ASSERT_TRUE(until(knowsA, 20s)) << b.call("contacts").dump();

    // Killed and started again, B opens its vault with the passphrase and
    // still holds the contact and its session.
    const std::string bId = b.id();
    b.killHard();
    ASSERT_EQ(b.start(relay.url()), bId) << "B did not start again";
    EXPECT_TRUE(until(knowsA, 20s)) << b.call("contacts").dump();

    // B's first message opens A's side at the invite; A sees a request.
    ASSERT_TRUE(a.pairing()) << "A files no first message that comes at an invite";
    send(b, a, "hello from B");
    std::optional<Json> request;
    ASSERT_TRUE(until(
        [&] { return (request = a.contact([](const Json& c) { return !c.value("accepted", true); })).has_value(); }, 40s))
        << "B's first message did not reach A";
    ASSERT_EQ(request->value("id", ""), b.id());
    ASSERT_TRUE(a.ok("accept " + b.id()));
    ASSERT_TRUE(arrives(a, b, {"hello from B"}, 30s)) << a.messages(b.id()).dump();

    // A writes first, B answers; both see the thread in order, with receipts.
    const std::string one = send(a, b, "one");
    const std::string two = send(a, b, "two");
    ASSERT_TRUE(arrives(b, a, {"one", "two"}, 40s)) << b.messages(a.id()).dump();
    send(b, a, "three");
    ASSERT_TRUE(arrives(a, b, {"hello from B", "three"}, 30s)) << a.messages(b.id()).dump();
    EXPECT_TRUE(until(
        [&] {
            const Json thread = a.messages(b.id());
            auto m1 = messageOf(thread, one), m2 = messageOf(thread, two);
            return m1 && m2 && m1->value("delivered", false) && m2->value("delivered", false);
        },
        30s))
        << a.messages(b.id()).dump();

    // An edit, a reaction, a pin and a take-back arrive.
    ASSERT_TRUE(a.ok("edit " + b.id() + " " + one + " one, edited"));
    ASSERT_TRUE(b.ok("react " + a.id() + " " + two + " 👍"));
    ASSERT_TRUE(a.ok("pin " + b.id() + " " + two));
    EXPECT_TRUE(until(
        [&] {
            const Json thread = b.messages(a.id());
            auto m1 = messageOf(thread, one), m2 = messageOf(thread, two);
            return m1 && m2 && m1->value("text", "") == "one, edited" && m1->value("edited", false) &&
                   m2->value("pinned", false);
        },
        30s))
        << b.messages(a.id()).dump();
    EXPECT_TRUE(until(
        [&] {
            auto m2 = messageOf(a.messages(b.id()), two);
            return m2 && m2->value("/reactions/them"_json_pointer, "") == "👍";
        },
        30s))
        << a.messages(b.id()).dump();
    const std::string gone = send(a, b, "soon gone");
    ASSERT_TRUE(arrives(b, a, {"one, edited", "two", "soon gone"}, 30s));
    ASSERT_TRUE(a.ok("takeback " + b.id() + " " + gone));
    EXPECT_TRUE(arrives(b, a, {"one, edited", "two"}, 30s)) << b.messages(a.id()).dump();

    // The relay goes away and comes back: what was sent meanwhile arrives
    // once. A first send that found no relay is redelivered by the outbox,
    // which leaves a row alone for its first 45 s and looks every 20 s.
    relay.stop();
    send(a, b, "while the relay was down");
    ASSERT_TRUE(relay.start());
    EXPECT_TRUE(arrives(b, a, {"one, edited", "two", "while the relay was down"}, 90s)) << b.messages(a.id()).dump();

    // B is killed and started again: nothing is lost or doubled.
    b.killHard();
    send(a, b, "while B was away");
    ASSERT_FALSE(b.start(relay.url()).empty()) << "B did not start again";
    EXPECT_TRUE(arrives(b, a, {"one, edited", "two", "while the relay was down", "while B was away"}, 45s))
        << b.messages(a.id()).dump();
    EXPECT_EQ(textsOf(b.messages(a.id()), "out"), (std::vector<std::string>{"hello from B", "three"}));
    EXPECT_EQ(textsOf(a.messages(b.id()), "in"), (std::vector<std::string>{"hello from B", "three"}));

    a.quit();
    b.quit();
}

}  // namespace
}  // namespace zenfa::e2e
