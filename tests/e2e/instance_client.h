// The test side of one program instance: it starts the instance in a
// process of its own and speaks its line protocol (see instance_main.cpp).
#pragma once

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "relay_process.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace zenfa::e2e {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using vesk::relay::test::ChildProcess;
using vesk::relay::test::TestRelay;

// Polls `holds` every 200 ms until it is true or `limit` has passed.
inline bool until(const std::function<bool()>& holds, std::chrono::seconds limit) {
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

    // Starts the program in a send mode ("balanced" or "private") and waits
    // for its first line; answers its id, empty on failure.
    std::string start(const std::string& relay, const std::string& mode = "balanced") {
        if (!process_.start({test::binPath("e2e_instance"), "--data", folder_, "--relay", relay, "--mode", mode}))
            return "";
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
    // Starts the program with `flags` (such as "--keys", "--onboard") and
    // does not wait: the test drives its window from the first screen on.
    bool launch(const std::string& relay, const std::vector<std::string>& flags) {
        std::vector<std::string> argv{test::binPath("e2e_instance"), "--data", folder_, "--relay", relay};
        argv.insert(argv.end(), flags.begin(), flags.end());
        ready_ = false;
        return process_.start(argv);
    }
    // Waits for the program's ready line after `launch`; answers its id, empty on time-out.
    std::string waitReady(std::chrono::seconds limit = 90s) {
        for (auto deadline = std::chrono::steady_clock::now() + limit;
             !ready_ && std::chrono::steady_clock::now() < deadline;) {
            bool ok = false;
            const std::string line = process_.readLine(1s, &ok);
            if (ok) noteReady(Json::parse(line, nullptr, false));
        }
        return ready_ ? id_ : "";
    }
    // One command and its answer; a null JSON after `wait`.
    Json call(const std::string& line, std::chrono::seconds wait = 20s) {
        process_.writeLine(line);
        for (auto deadline = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < deadline;) {
            bool ok = false;
            const std::string got = process_.readLine(1s, &ok);
            if (!ok) continue;
            const Json json = Json::parse(got, nullptr, false);
            noteReady(json);
            if (json.is_object() && json.contains("ok")) return json;
        }
        return Json();
    }
    // What the window shows (see instance_main.cpp).
    Json screen() {
        Json shown = call("screen", 10s);
        return shown.is_object() ? shown : Json::object();
    }
    // Polls the window until `holds` is true of it; false after `limit`.
    bool shows(const std::function<bool(const Json&)>& holds, std::chrono::seconds limit = 60s) {
        return until([&] { return holds(screen()); }, limit);
    }
    // A key pressed, or a text typed, in the focused control.
    bool key(const std::string& name) { return ok("key " + name); }
    bool type(const std::string& text) { return ok("type " + text); }
    // The window saved as `path`.
    bool shot(const std::string& path) { return ok("shot " + path); }
    // Whether the process ended by itself (its output closed) within `limit`.
    bool ended(std::chrono::seconds limit) {
        for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
            const auto asked = std::chrono::steady_clock::now();
            bool ok = false;
            process_.readLine(2s, &ok);
            if (!ok && std::chrono::steady_clock::now() - asked < 1s) {
                process_.stop();  // reaps it
                return true;
            }
        }
        return false;
    }
    bool ok(const std::string& line) { return call(line).value("ok", false); }
    void quit() {
        if (!process_.running()) return;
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
    void noteReady(const Json& json) {
        if (!json.is_object() || !json.value("ready", false)) return;
        ready_ = true;
        pairing_ = json.value("pairing", false);
        id_ = json.value("id", "");
    }
    std::string name_, folder_, id_;
    bool pairing_ = false, ready_ = false;
    ChildProcess process_;
};

// The texts of the chat with `peer`, one direction, in order.
inline std::vector<std::string> textsOf(const Json& messages, const std::string& dir) {
    std::vector<std::string> out;
    for (const Json& m : messages)
        if (m.value("dir", "") == dir) out.push_back(m.value("text", ""));
    return out;
}
inline std::optional<Json> messageOf(const Json& messages, const std::string& uid) {
    for (const Json& m : messages)
        if (m.value("uid", "") == uid) return m;
    return std::nullopt;
}


// Two instances and the loopback relay; a failure shows both sides' contacts,
// engine counts and the end of their traces.
class InstancePair : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("ZENFA_TRACE");
        if (HasFailure() || IsSkipped())
            for (Instance* i : {&a, &b})
                std::cout << i->name() << ": " << i->call("contacts", 5s).dump() << "\n"
                          << (i == &a ? a.messages(b.id()) : b.messages(a.id())).dump() << "\n"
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
    std::string send(Instance& from, Instance& to, const std::string& text, std::chrono::seconds wait = 30s) {
        const Json got = from.call("send " + to.id() + " " + text, wait);
        EXPECT_TRUE(got.value("ok", false)) << from.name() << ": " << got.dump();
        return got.value("uid", "");
    }
    bool arrives(Instance& at, Instance& from, const std::vector<std::string>& texts, std::chrono::seconds limit) {
        return until([&] { return textsOf(at.messages(from.id()), "in") == texts; }, limit);
    }

    // The instance's own invite link; empty when none came within `limit`.
    std::string inviteLinkOf(Instance& at, std::chrono::seconds limit = 30s) {
        std::string link;
        until(
            [&] {
                link = at.call("invite").value("link", "");
                return !link.empty();
            },
            limit);
        return link;
    }

    test::TempFolder folder;
    TestRelay relay;
    Instance a{"A", folder.file("a")}, b{"B", folder.file("b")};
};

}  // namespace zenfa::e2e
