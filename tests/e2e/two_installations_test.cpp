// Two installations, each a complete program instance in its own process
// with its own data folder and vault, become contacts through an invite link
// and talk through the third-party relay on loopback, straight (their tors
// reach nothing past loopback). Every wait is bounded; the run takes about
// a minute and a half.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "relay_process.h"
#include "support/quiet_tor.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace zenfa::e2e {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using vesk::relay::test::ChildProcess;
using vesk::relay::test::TestRelay;

// Polls `holds` every 200 ms until it is true or `limit` has passed.
bool until(const std::function<bool()>& holds, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (holds()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return holds();
}

class Instance {
public:
    Instance(std::string name, std::string folder) : name_(std::move(name)), folder_(std::move(folder)) {}

    // Starts the program and waits for its first line; answers its id, empty on failure.
    std::string start(const std::string& relay) {
        if (!process_.start({test::binPath("e2e_instance"), "--data", folder_, "--relay", relay})) return "";
        for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
            bool ok = false;
            const std::string line = process_.readLine(5s, &ok);
            if (!ok) continue;
            const Json json = Json::parse(line, nullptr, false);
            if (json.is_object() && json.value("ready", false)) {
                pairing_ = json.value("pairing", false);
                return id_ = json.value("id", "");
            }
        }
        return "";
    }
    // One command and its answer; a null JSON after `wait`.
    Json call(const std::string& line, std::chrono::seconds wait = 20s) {
        process_.writeLine(line);
        for (auto deadline = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < deadline;) {
            bool ok = false;
            const std::string got = process_.readLine(1s, &ok);
            if (!ok) continue;
            const Json json = Json::parse(got, nullptr, false);
            if (json.is_object() && json.contains("ok")) return json;
        }
        return Json();
    }
    bool ok(const std::string& line) { return call(line).value("ok", false); }
    void quit() {
        call("quit", 10s);
        process_.stop();
    }
    void killHard() { process_.kill(); }

    // The chat with `peer`, oldest first.
    Json messages(const std::string& peer) {
        const Json got = call("messages " + peer);
        return got.value("ok", false) ? got["messages"] : Json::array();
    }
    std::optional<Json> contact(const std::function<bool(const Json&)>& holds) {
        const Json got = call("contacts");
        if (!got.value("ok", false)) return std::nullopt;
        for (const Json& c : got["contacts"])
            if (holds(c)) return c;
        return std::nullopt;
    }
    const std::string& id() const { return id_; }
    // Whether the program files first messages that come at an invite.
    bool pairing() const { return pairing_; }
    const std::string& name() const { return name_; }
    // The last lines of the instance's trace, for a failure's message.
    std::string traceTail(std::size_t lines = 400) const {
        std::ifstream in(folder_ + "/trace.txt");
        std::deque<std::string> kept;
        for (std::string line; std::getline(in, line);) {
            kept.push_back(line);
            if (kept.size() > lines) kept.pop_front();
        }
        std::string out = "--- " + name_ + "'s trace ---\n";
        for (const std::string& line : kept) out += line + "\n";
        return out;
    }

private:
    std::string name_, folder_, id_;
    bool pairing_ = false;
    ChildProcess process_;
};

// The texts of the chat with `peer`, one direction, in order.
std::vector<std::string> textsOf(const Json& messages, const std::string& dir) {
    std::vector<std::string> out;
    for (const Json& m : messages)
        if (m.value("dir", "") == dir) out.push_back(m.value("text", ""));
    return out;
}
std::optional<Json> messageOf(const Json& messages, const std::string& uid) {
    for (const Json& m : messages)
        if (m.value("uid", "") == uid) return m;
    return std::nullopt;
}

class TwoInstallations : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("ZENFA_TRACE");
        if (HasFailure() || IsSkipped())
            for (Instance* i : {&a, &b})
                std::cout << i->name() << ": " << i->call("contacts", 5s).dump() << "\n"
                          << i->call("engine", 5s).dump() << "\n"
                          << i->traceTail();
    }
    void SetUp() override {
        // Each instance keeps a trace in its data folder; a failure shows its end.
        ::setenv("ZENFA_TRACE", "1", 1);
        if (const std::string why = TestRelay::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(relay.start());
    }
    // A text sent by `from` to `to`; answers its uid.
    std::string send(Instance& from, Instance& to, const std::string& text) {
        const Json got = from.call("send " + to.id() + " " + text, 30s);
        EXPECT_TRUE(got.value("ok", false)) << from.name() << ": " << got.dump();
        return got.value("uid", "");
    }
    bool arrives(Instance& at, Instance& from, const std::vector<std::string>& texts, std::chrono::seconds limit) {
        return until([&] { return textsOf(at.messages(from.id()), "in") == texts; }, limit);
    }

    test::TempFolder folder;
    // Each instance's tor reaches nothing past loopback.
    test::QuietTor quietTor{folder.file("quiet.torrc")};
    TestRelay relay;
    Instance a{"A", folder.file("a")}, b{"B", folder.file("b")};
};

TEST_F(TwoInstallations, BecomeContactsThroughAnInviteLinkAndTalkThroughTheRelay) {
    ASSERT_FALSE(a.start(relay.url()).empty()) << "A did not start";
    ASSERT_FALSE(b.start(relay.url()).empty()) << "B did not start";

    // A's invite link, pasted at B.
    std::string link;
    ASSERT_TRUE(until(
        [&] {
            const Json got = a.call("invite");
            link = got.value("link", "");
            return !link.empty();
        },
        30s));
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
