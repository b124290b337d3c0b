// Engines talking through relays that this project does not write: the
// third-party relay of relay/ (started per test on a loopback port), with a
// second engine in a process of its own; and the fault relay for what a bad
// relay can do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "alloc_probe.h"
#include "fault_relay.h"
#include "relay_process.h"
#include "test_keys.h"
#include "vesk_relay/relay_crypto.h"
#include "vesk_relay/relay_engine.h"
#include "vesk_relay/relay_event.h"
#include "vesk_relay/relay_message.h"

namespace vesk::relay {
namespace {

using namespace std::chrono_literals;
using test::FixedKeys;
using test::PeerEngine;
using test::TestRelay;

const std::string kSecretA = std::string(63, '1') + "a";
const std::string kSecretB = std::string(63, '2') + "b";
const std::string kPubA = test::publicHex(kSecretA);
const std::string kPubB = test::publicHex(kSecretB);

EngineOptions quickOptions() {
    EngineOptions o;
    o.backoffFirst = 200ms;
    o.backoffMost = 1000ms;
    o.benchedPause = 2000ms;  // a relay stopped for a while in a test comes back soon after
    o.sendWait = 8000ms;
    o.okWait = 4000ms;
    o.connectWait = 3000ms;
    return o;
}

struct Frame {
    std::string tag;
    std::string text;
};

struct Batch {
    std::string token;
    std::vector<Frame> frames;
};

Batch parsePoll(const std::string& answer) {
    Batch batch;
    auto value = nlohmann::json::parse(answer);
    batch.token = value["k"].get<std::string>();
    for (const auto& m : value["m"]) batch.frames.push_back({m["t"].get<std::string>(), m["c"].get<std::string>()});
    return batch;
}

// Polls until at least `count` frames came (acknowledging each batch with
// `body`), or the time is up.
template <class PollFn, class AckFn>
std::vector<Frame> collect(PollFn poll, AckFn ack, std::size_t count, std::chrono::milliseconds wait = 15s) {
    std::vector<Frame> all;
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (all.size() < count && std::chrono::steady_clock::now() < deadline) {
        Batch batch = parsePoll(poll());
        if (batch.token.empty()) {
            std::this_thread::sleep_for(50ms);
            continue;
        }
        all.insert(all.end(), batch.frames.begin(), batch.frames.end());
        EXPECT_EQ(ack(batch.token, "[]"), "ok");
    }
    return all;
}

bool waitUntil(const std::function<bool()>& test, std::chrono::milliseconds wait = 15s) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (test()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return test();
}

nlohmann::json relayEntry(const std::string& state, const std::string& url) {
    auto parsed = nlohmann::json::parse(state);
    for (const auto& r : parsed["relays"])
        if (r["store"] == url) return r;
    return nullptr;
}

std::vector<std::string> textsOf(const std::vector<Frame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.text);
    std::sort(out.begin(), out.end());
    return out;
}

class RelayEngines : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = TestRelay::unavailableReason();
        ASSERT_TRUE(missing.empty()) << missing;
        keysA->set(0, kSecretA);
        ASSERT_TRUE(peer.start());
        ASSERT_EQ(peer.call("key\t0\t" + kSecretB), "ok");
    }

    std::vector<Frame> collectA(std::size_t count, std::chrono::milliseconds wait = 15s) {
        return collect([&] { return a.poll(); }, [&](const std::string& t, const std::string& b) { return a.ack(t, b); },
                       count, wait);
    }
    std::vector<Frame> collectB(std::size_t count, std::chrono::milliseconds wait = 15s) {
        return collect([&] { return peer.call("poll"); },
                       [&](const std::string& t, const std::string& b) { return peer.call("ack\t" + t + "\t" + b); },
                       count, wait);
    }

    std::shared_ptr<FixedKeys> keysA = std::make_shared<FixedKeys>();
    RelayEngine a{keysA, quickOptions()};
    PeerEngine peer;
};

TEST_F(RelayEngines, TwoProcessesExchangeBothWaysThroughOneRelay) {
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    ASSERT_EQ(a.init(relay.url()), "ok");
    ASSERT_EQ(peer.call("init\t" + relay.url()), "ok");
    ASSERT_EQ(a.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(peer.call("sub\t0\t" + kPubA + "\t0\t0"), "ok");
    ASSERT_TRUE(waitUntil([&] { return relayEntry(a.transportState(), relay.url())["up"] == true; }));

    EXPECT_EQ(a.send(0, kPubB, "from a 1", false), "ok");
    EXPECT_EQ(peer.call("send\t0\t" + kPubA + "\tfrom b 1"), "ok");
    auto atB = collectB(1);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].tag, kPubA);
    EXPECT_EQ(atB[0].text, "from a 1");
    auto atA = collectA(1);
    ASSERT_EQ(atA.size(), 1u);
    EXPECT_EQ(atA[0].tag, kPubB);
    EXPECT_EQ(atA[0].text, "from b 1");

    // B files the first of two frames and fails the second: only that one comes again.
    EXPECT_EQ(a.send(0, kPubB, "from a 2", false), "ok");
    EXPECT_EQ(a.send(0, kPubB, "from a 3", false), "ok");
    Batch batch;
    std::vector<Frame> got;
    ASSERT_TRUE(waitUntil([&] {
        Batch b = parsePoll(peer.call("poll"));
        if (b.token.empty()) return false;
        if (!batch.token.empty()) peer.call("ack\t" + batch.token + "\t[]");
        got.insert(got.end(), b.frames.begin(), b.frames.end());
        batch = b;
        return got.size() >= 2;
    }));
    ASSERT_EQ(got.size(), 2u);
    std::size_t failedPlace = batch.frames.size() - 1;
    std::string failedText = batch.frames[failedPlace].text;
    EXPECT_EQ(peer.call("ack\t" + batch.token + "\t[" + std::to_string(failedPlace) + "]"), "ok");
    auto again = collectB(1);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].text, failedText);

    // A fresh catch-up makes the relay send every stored event again; none of
    // the acknowledged frames comes back.
    std::string before = peer.call("catchup");
    EXPECT_EQ(peer.call("kick"), "ok");
    ASSERT_TRUE(waitUntil([&] {
        std::string now = peer.call("catchup");
        return now.rfind("0 ", 0) == 0 && now != before;
    }));
    EXPECT_TRUE(collectB(1, 1500ms).empty());
    auto state = nlohmann::json::parse(peer.call("state"));
    EXPECT_GE(state["dropped"]["duplicate"].get<int>(), 3);
}

TEST_F(RelayEngines, TwoRelaysCarryOnWhileOneIsStoppedAndRestarted) {
    TestRelay first, second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    std::string list = first.url() + "," + second.url();
    ASSERT_EQ(a.init(list), "ok");
    ASSERT_EQ(peer.call("init\t" + list), "ok");
    ASSERT_EQ(a.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(peer.call("sub\t0\t" + kPubA + "\t0\t0"), "ok");
    auto bothUp = [&](const std::string& state) {
        return relayEntry(state, first.url())["up"] == true && relayEntry(state, second.url())["up"] == true;
    };
    ASSERT_TRUE(waitUntil([&] { return bothUp(a.transportState()) && bothUp(peer.call("state")); }));

    std::vector<std::string> sentByA, sentByB;
    auto exchange = [&](const std::string& round) {
        for (int i = 0; i < 3; ++i) {
            sentByA.push_back("a " + round + " " + std::to_string(i));
            sentByB.push_back("b " + round + " " + std::to_string(i));
            EXPECT_EQ(a.send(0, kPubB, sentByA.back(), false), "ok") << sentByA.back();
            EXPECT_EQ(peer.call("send\t0\t" + kPubA + "\t" + sentByB.back()), "ok") << sentByB.back();
        }
    };
    exchange("before");
    first.stop();
    ASSERT_TRUE(waitUntil([&] {
        return relayEntry(a.transportState(), first.url())["up"] == false &&
               relayEntry(peer.call("state"), first.url())["up"] == false;
    }));
    auto down = relayEntry(a.transportState(), first.url());
    EXPECT_GE(down["fails"].get<int>(), 1);
    EXPECT_EQ(relayEntry(a.transportState(), second.url())["up"], true);
    exchange("while down");

    ASSERT_TRUE(first.start());
    ASSERT_TRUE(waitUntil([&] { return bothUp(a.transportState()) && bothUp(peer.call("state")); }));
    exchange("after restart");

    std::sort(sentByA.begin(), sentByA.end());
    std::sort(sentByB.begin(), sentByB.end());
    auto atB = collectB(sentByA.size());
    auto atA = collectA(sentByB.size());
    EXPECT_EQ(textsOf(atB), sentByA);
    EXPECT_EQ(textsOf(atA), sentByB);
    // The restarted relay lost its memory; later catch-ups bring nothing twice.
    EXPECT_TRUE(collectA(1, 1000ms).empty());
}

TEST_F(RelayEngines, FirstContactsHellosInvitesAndRoomsArriveUnderTheirTags) {
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    auto keysC = std::make_shared<FixedKeys>();
    keysC->set(0, kSecretB, std::string(64, 'e'));
    RelayEngine c(keysC, quickOptions());
    ASSERT_EQ(a.init(relay.url()), "ok");
    ASSERT_EQ(c.init(relay.url()), "ok");

    const std::string invite = std::string(31, '0') + "7";
    const std::string inviteSecret = std::string(63, '3') + "c";
    const std::string roomA = std::string(63, '4') + "d", roomC = std::string(63, '5') + "e";
    const std::string roomPubA = test::publicHex(roomA), roomPubC = test::publicHex(roomC);
    ASSERT_EQ(a.subscribeFirstContact(0, 2), "ok");
    ASSERT_EQ(a.subscribeFcKey(1, invite, inviteSecret), "ok");
    ASSERT_EQ(a.roomSubscribe(roomA, roomPubC), "ok");
    ASSERT_EQ(a.roomSubscribeFirstContact(roomA), "ok");
    ASSERT_TRUE(waitUntil([&] { return a.firstContactRelays() == 1; }));

    std::string fc = a.firstContactPublic(0, 2);
    std::string door = RelayEngine::roomDoorPublic(roomA);
    EXPECT_EQ(c.sendFirstContact(0, kPubA, fc, "first"), "ok");
    EXPECT_EQ(c.sendHello(0, kPubA, fc, "hello body"), "ok");
    EXPECT_EQ(c.sendFirstContact(0, kPubA, test::publicHex(inviteSecret), "at invite"), "ok");
    EXPECT_EQ(c.roomSend(roomC, roomPubA, "in room"), "ok");
    EXPECT_EQ(c.roomSendFirstContact(roomC, roomPubA, door, "knock"), "ok");
    EXPECT_EQ(c.sendFirstContact(0, kPubA, a.firstContactPublic(0, 1), "old address"), "ok");

    auto frames = collectA(5);
    std::map<std::string, std::string> byText;
    for (const auto& f : frames) byText[f.text] = f.tag;
    EXPECT_EQ(byText.size(), 5u);
    EXPECT_EQ(byText["first"], "firstcontact");
    EXPECT_EQ(byText["zhl:" + std::string(64, 'e') + "|hello body"], "firstcontact");
    // At an invite the seal key stays in front, for the program to check; at
    // the profile address ("first" above) the frame comes alone.
    EXPECT_EQ(byText[std::string(64, 'e') + "|at invite"], "f1:" + invite);
    EXPECT_EQ(byText["in room"], "room:" + roomPubA + ":" + roomPubC);
    EXPECT_EQ(byText["knock"], "roomfc:" + door);
    EXPECT_EQ(byText.count("old address"), 0u);

    // Listening stops where the room and the invite are let go.
    EXPECT_EQ(a.roomUnsubscribe(roomPubA), "ok");
    EXPECT_EQ(a.unsubscribeFcKey(1, invite), "ok");
    EXPECT_EQ(c.roomSend(roomC, roomPubA, "too late"), "ok");
    EXPECT_TRUE(collectA(1, 1500ms).empty());
}

TEST_F(RelayEngines, PairingSeedSeparatesChannelsAndHeldFramesWait) {
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    auto keysC = std::make_shared<FixedKeys>();
    keysC->set(0, kSecretB);
    RelayEngine c(keysC, quickOptions());
    ASSERT_EQ(a.init(relay.url()), "ok");
    ASSERT_EQ(c.init(relay.url()), "ok");
    const std::string seed(64, 'f');
    ASSERT_EQ(a.subscribe(0, kPubB + "." + seed, false, true), "ok");
    EXPECT_EQ(c.send(0, kPubA, "no seed", false), "ok");
    EXPECT_EQ(c.send(0, kPubA + "." + seed, "with seed", false), "ok");

    Batch batch;
    ASSERT_TRUE(waitUntil([&] {
        batch = parsePoll(a.poll());
        return !batch.token.empty();
    }));
    ASSERT_EQ(batch.frames.size(), 1u);
    EXPECT_EQ(batch.frames[0].text, "with seed");
    EXPECT_EQ(batch.frames[0].tag, kPubB);
    EXPECT_EQ(a.ack(batch.token, R"({"f":[],"h":[0],"g":["media"]})"), "ok");
    EXPECT_TRUE(parsePoll(a.poll()).token.empty()) << "held, not offered";
    EXPECT_EQ(a.letHeld(0, kPubB + "." + seed, "mark"), "ok");
    auto back = collectA(1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].text, "with seed");
    EXPECT_EQ(a.letHeld(0, kPubB, "sideways"), "error: unknown word");
    EXPECT_GE(nlohmann::json::parse(a.transportState())["dropped"]["foreign"].get<int>(), 1);
}

TEST_F(RelayEngines, FramesSentWhileThePeerWasAwayArriveByCatchUpInPages) {
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    ASSERT_EQ(a.init(relay.url()), "ok");
    std::vector<std::string> sent;
    for (int i = 0; i < 7; ++i) {
        sent.push_back("while away " + std::to_string(i));
        ASSERT_EQ(a.send(0, kPubB, sent.back(), false), "ok");
    }
    // The receiver comes later, and asks in pages of two.
    auto keysC = std::make_shared<FixedKeys>();
    keysC->set(0, kSecretB);
    EngineOptions options = quickOptions();
    options.catchupPage = 2;
    options.catchupSlackSec = 0;  // so that the live listening asks for nothing stored
    RelayEngine c(keysC, options);
    ASSERT_EQ(c.init(relay.url()), "ok");
    ASSERT_EQ(c.subscribe(0, kPubA, false, false), "ok");
    auto got = collect([&] { return c.poll(); }, [&](const std::string& t, const std::string& b) { return c.ack(t, b); },
                       sent.size());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(textsOf(got), sent);
    ASSERT_TRUE(waitUntil([&] { return c.catchupState().rfind("0 ", 0) == 0; }));
    EXPECT_GE(std::stoi(c.catchupState().substr(2)), 3) << "one catch-up per page";
}

TEST(RelayEngineCalls, BadArgumentsAnswerErrors) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    RelayEngine e(keys, quickOptions());
    EXPECT_EQ(e.send(0, kPubB, "x", false), "error: relays not started");
    EXPECT_EQ(e.init("http://nothing,,"), "error: no relay in the list");
    const std::pair<std::string, std::string> cases[] = {
        {e.subscribe(0, "abc", false, false), "error: bad peer"},
        {e.subscribe(0, kPubB + ".12", false, false), "error: bad peer"},
        {e.subscribe(3, kPubB, false, false), "error: no identity 3"},
        {e.send(0, kPubB, "", false), "error: empty frame"},
        {e.send(0, kPubB, std::string(170'000, 'x'), false), "error: frame too large"},
        {e.sendFirstContact(0, kPubB, kPubB, std::string(163'800, 'x')), "error: frame too large"},
        {e.sendFirstContact(7, kPubB, kPubB, "x"), "error: no hello key"},
        {e.subscribeFcKey(0, "short", kSecretB), "error: bad invite id"},
        {e.subscribeFcKey(0, std::string(32, 'a'), "zz"), "error: bad first-contact key"},
        {e.subscribeFirstContact(0, -1), "error: bad counter"},
        {e.roomSubscribe("nothex", kPubB), "error: bad room key"},
        {e.roomForget(kSecretB, "{}"), "error: bad member list"},
        {e.sendFirstContact(0, kPubB, "nothex", "x"), "error: bad first-contact address"},
        {e.sendHello(0, kPubB, kPubB, "x"), "error: relays not started"},
        {e.setTransportMode("slow"), "error: unknown mode"},
        {e.ack("nope", "[]"), "error: unknown token"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
    EXPECT_EQ(e.transportMode(), "private");
    EXPECT_EQ(e.setTransportMode("balanced"), "ok");
    EXPECT_EQ(e.transportMode(), "balanced");
    EXPECT_EQ(e.catchupState(), "0 0");
}

// The pairing seed of a peer argument leaves no copy behind, whether the
// argument is taken or refused.
TEST(RelayEngineCalls, PeerArgumentsLeaveNoCopyOfTheSeed) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    RelayEngine e(keys, quickOptions());
    const std::string seed = "5eed" + std::string(56, '4') + "c0de";
    std::string upperSeed = seed;
    std::transform(upperSeed.begin(), upperSeed.end(), upperSeed.begin(), ::toupper);
    const std::string args[] = {std::string(64, 'z') + "." + upperSeed, kPubB + "." + upperSeed + "0",
                                kPubB + "." + upperSeed};
    const std::string needle = seed.substr(0, 48);  // the engine's lower-case copies hold it
    for (const auto& arg : args) {
        ::test::watchFreedBlocksFor(needle);
        e.subscribe(0, arg, false, false);
        e.unsubscribe(0, arg);
        ::test::stopWatching();
        EXPECT_FALSE(::test::needleFreed()) << arg;
    }
}

TEST(RelayEngineCalls, OnionRelaysCountAsUnreachableAndOthersCarry) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    RelayEngine e(keys, quickOptions());
    ASSERT_EQ(e.init("ws://aaaaaaaaaaaaaaaa.onion,ws://bbbbbbbbbbbbbbbb.onion|ws://127.0.0.1:1"), "ok");
    auto state = nlohmann::json::parse(e.transportState());
    ASSERT_EQ(state["relays"].size(), 3u);
    EXPECT_EQ(state["relays"][0]["state"], "unreachable");
    EXPECT_EQ(state["relays"][0]["benched"], true);
    EXPECT_EQ(state["relays"][2]["backup"], true);
    // Nothing answers on port 1: once it failed, a send says so at once.
    ASSERT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), "ws://127.0.0.1:1")["fails"] >= 1; }));
    EXPECT_EQ(e.send(0, kPubB, "x", false), "error: no relay reachable");
}

// ---- a relay that misbehaves ----------------------------------------------

// Heap bytes in use (the sanitizer's allocator under AddressSanitizer).
std::int64_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

std::string eventFor(const std::string& address, const std::string& content) {
    Event event;
    event.kind = 1059;
    event.createdAt = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    event.tags = {{"p", address}};
    event.content = content;
    signWithFreshKey(event);
    return R"(["EVENT","live",)" + eventToJson(event) + "]";
}

TEST(RelayFaults, BadRelayMessagesAreDroppedCountedAndSurvived) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    auto pair = pairKeys(Secret32(*key32FromHex(kSecretB)), *key32FromHex(kPubA), std::nullopt, "chat");
    ASSERT_TRUE(pair);
    const std::string to = pair->addressToTheirs;
    const std::string good = eventFor(to, sealForPair(pair->contentKey, to, "the one good frame"));
    std::string forged = good;
    char& sigDigit = forged[forged.find("\"sig\":\"") + 10];
    sigDigit = sigDigit == '0' ? '1' : '0';  // still hex, no longer the signature

    test::FaultRelay bad({
        {true,
         [&](test::FaultConnection& c) {
             c.readText();  // the engine's first request
             c.sendText("garbage");
             c.sendText(R"(["EVENT","live",{"id":1}])");
             c.sendText(R"(["EVENT","nobody's",)" + good.substr(good.find('{')));
             c.sendText(forged);
             c.sendText(eventFor(std::string(64, '9'), "for someone else"));
             c.sendText(eventFor(to, "bm90IHNlYWxlZA=="));
             c.sendText(good);
             c.sendText(std::string(1 << 20, '['));  // over the size limit: the engine hangs up
         }},
        {true,
         [&](test::FaultConnection& c) {
             c.readText();
             c.sendText(good);  // the same event again
             c.sendHalfFrameAndClose();
         }},
        {false, nullptr},  // takes the connection and never answers the upgrade
    });

    EngineOptions options = quickOptions();
    options.connectWait = 700ms;
    options.okWait = 500ms;
    options.sendWait = 2000ms;
    RelayEngine e(keys, options);
    ASSERT_EQ(e.init(bad.url()), "ok");
    ASSERT_EQ(e.subscribe(0, kPubB, false, false), "ok");

    auto frames = collect([&] { return e.poll(); }, [&](const std::string& t, const std::string& b) { return e.ack(t, b); }, 1);
    ASSERT_EQ(frames.size(), 1u) << e.transportState();
    EXPECT_EQ(frames[0].text, "the one good frame");
    ASSERT_TRUE(waitUntil([&] { return bad.connections() >= 4; }, 20s));

    // The fourth connection hangs on every event: the relay is faulted and the send told so.
    ASSERT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), bad.url())["up"] == true; }));
    EXPECT_EQ(e.send(0, kPubB, "into the void", false), "error: no relay took it") << e.transportState();
    auto state = nlohmann::json::parse(e.transportState());
    auto dropped = state["dropped"];
    EXPECT_GE(dropped["bad_message"].get<int>(), 3) << state.dump();
    EXPECT_GE(dropped["bad_event"].get<int>(), 1);
    EXPECT_GE(dropped["foreign"].get<int>(), 1);
    EXPECT_GE(dropped["unreadable"].get<int>(), 1);
    EXPECT_GE(dropped["duplicate"].get<int>(), 1);
    EXPECT_GE(state["relays"][0]["fails_total"].get<int>(), 3);
    EXPECT_TRUE(collect([&] { return e.poll(); }, [&](const std::string& t, const std::string& b) { return e.ack(t, b); }, 1, 500ms).empty());
}

// Frames of the largest padding bucket (sealed and in Base64, about 131,000
// characters) travel whole through a third-party relay.
TEST_F(RelayEngines, FramesOfTheLargestBucketTravel) {
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    ASSERT_EQ(a.init(relay.url()), "ok");
    ASSERT_EQ(peer.call("init\t" + relay.url()), "ok");
    ASSERT_EQ(peer.call("sub\t0\t" + kPubA + "\t0\t0"), "ok");
    ASSERT_TRUE(waitUntil([&] { return relayEntry(peer.call("state"), relay.url())["up"] == true; }));
    std::string big(131'000, 'Q');
    for (std::size_t i = 0; i < big.size(); i += 97) big[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(a.send(0, kPubB, big, false), "ok");
    auto got = collectB(1, 20s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, big);
}

// ---- relays that refuse, close, or never finish --------------------------

std::string okFor(const std::string& eventMessage, bool accepted, const std::string& why) {
    auto value = nlohmann::json::parse(eventMessage);
    return nlohmann::json::array({"OK", value[1]["id"], accepted, why}).dump();
}

TEST(RelayFaults, ARefusedEventAnswersTheRelaysReasonAndIsCounted) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    test::FaultRelay refusing({{true, [](test::FaultConnection& c) {
                                    for (std::string m = c.readText(); !m.empty(); m = c.readText())
                                        if (m.rfind("[\"EVENT\"", 0) == 0) c.sendText(okFor(m, false, "invalid: too big"));
                                }}});
    RelayEngine e(keys, quickOptions());
    ASSERT_EQ(e.init(refusing.url()), "ok");
    ASSERT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), refusing.url())["up"] == true; }));
    EXPECT_EQ(e.send(0, kPubB, "x", false), "error: relay refused (invalid: too big)");
    auto entry = relayEntry(e.transportState(), refusing.url());
    EXPECT_EQ(entry["refused"], 1);
    EXPECT_EQ(entry["up"], true) << "a refusal is no connection fault";
}

// A relay that takes every connection and drops it at once is tried less
// and less often, and then set aside, however often it let us in.
TEST(RelayFaults, ARelayThatDropsEveryConnectionIsSetAsideNotStormed) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    test::FaultRelay dropper(std::vector<test::FaultStep>(500, {true, [](test::FaultConnection&) {}}));
    EngineOptions options = quickOptions();
    options.backoffFirst = 50ms;
    options.backoffMost = 400ms;
    options.benchedPause = 20s;
    RelayEngine e(keys, options);
    ASSERT_EQ(e.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(e.init(dropper.url()), "ok");
    // 50, 100, 200, 400 and 400 ms apart, then on the bench: six in all, and
    // none while the bench lasts.
    EXPECT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), dropper.url())["benched"] == true; }))
        << e.transportState();
    std::this_thread::sleep_for(500ms);
    EXPECT_LE(dropper.connections(), 7);
    auto entry = relayEntry(e.transportState(), dropper.url());
    EXPECT_EQ(entry["benched"], true) << entry.dump();
    EXPECT_GE(entry["fails"].get<int>(), options.benchAfter);
    EXPECT_GT(entry["bench_for_s"].get<int>(), 10);
    EXPECT_EQ(entry["url"], dropper.url());
}

// CLOSED for the live subscription or a catch-up page: asked again after a
// pause; a page that never ends is cut and asked again, then given up; a
// relay that wants authentication does not serve us and is set aside.
TEST(RelayFaults, ClosedSubscriptionsAreAskedAgainAndUnendingCatchUpsGivenUp) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    std::mutex mu;
    std::vector<std::string> seen;
    auto subOf = [](const std::string& m) { return nlohmann::json::parse(m)[1].get<std::string>(); };
    auto kindOf = [](const std::string& m) { return nlohmann::json::parse(m)[0].get<std::string>(); };
    test::FaultRelay closing({{true, [&](test::FaultConnection& c) {
        auto note = [&](const std::string& m) {
            std::lock_guard lock(mu);
            seen.push_back(m);
        };
        std::string live = c.readText(), page = c.readText();
        note(live);
        note(page);
        c.sendText(R"(["CLOSED","live","error: not now"])");
        c.sendText(nlohmann::json::array({"CLOSED", subOf(page), "rate-limited: slow down"}).dump());
        for (int closes = 0; closes < 2;) {
            std::string m = c.readText();
            if (m.empty()) return;
            note(m);
            if (kindOf(m) == "CLOSE") ++closes;
        }
        c.sendText(R"(["CLOSED","live","auth-required: members only"])");
        c.hangUntilClosed();
    }}});
    EngineOptions options = quickOptions();
    options.catchupWait = 600ms;
    options.benchedPause = 30s;
    RelayEngine e(keys, options);
    ASSERT_EQ(e.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(e.init(closing.url()), "ok");
    ASSERT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), closing.url())["benched"] == true; }, 20s))
        << e.transportState();

    int liveAsks = 0, pageAsks = 0, closes = 0;
    {
        std::lock_guard lock(mu);
        for (const auto& m : seen) {
            if (kindOf(m) == "REQ") (subOf(m) == "live" ? liveAsks : pageAsks)++;
            if (kindOf(m) == "CLOSE") ++closes;
        }
    }
    EXPECT_EQ(liveAsks, 2) << "the closed live subscription is asked for again";
    EXPECT_EQ(pageAsks, 3) << "a closed page is asked again, and a page without end twice more";
    EXPECT_EQ(closes, 2) << "each page without end is closed by the engine";
    EXPECT_EQ(e.catchupState().substr(0, 2), "0 ") << "the page is given up, not left running";
    auto entry = relayEntry(e.transportState(), closing.url());
    EXPECT_EQ(entry["up"], false);
    EXPECT_NE(entry["why"].get<std::string>().find("auth-required: members only"), std::string::npos) << entry.dump();
    EXPECT_GT(entry["bench_for_s"].get<int>(), 20);
    EXPECT_EQ(closing.connections(), 1);
}

// Events that fail their checks do not count toward a full catch-up page, so
// a relay cannot make the engine page on (and skip) with made-up events.
TEST(RelayFaults, ForgedEventsDoNotFillACatchUpPage) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    auto pair = pairKeys(Secret32(*key32FromHex(kSecretB)), *key32FromHex(kPubA), std::nullopt, "chat");
    ASSERT_TRUE(pair);
    test::FaultRelay forging({{true, [&](test::FaultConnection& c) {
        c.readText();  // live
        std::string page = nlohmann::json::parse(c.readText())[1].get<std::string>();
        for (int i = 0; i < 2; ++i) {
            std::string forged = eventFor(pair->addressToTheirs, "c2VhbGVk");
            forged = R"(["EVENT",")" + page + "\"," + forged.substr(forged.find('{'));
            char& digit = forged[forged.find("\"sig\":\"") + 7];
            digit = digit == '0' ? '1' : '0';
            c.sendText(forged);
        }
        c.sendText(nlohmann::json::array({"EOSE", page}).dump());
        c.hangUntilClosed();
    }}});
    EngineOptions options = quickOptions();
    options.catchupPage = 2;
    RelayEngine e(keys, options);
    ASSERT_EQ(e.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(e.init(forging.url()), "ok");
    ASSERT_TRUE(waitUntil([&] { return e.catchupState() == "0 1"; })) << e.catchupState();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(e.catchupState(), "0 1") << "no further page was asked for";
    EXPECT_EQ(nlohmann::json::parse(e.transportState())["dropped"]["bad_event"], 2);
}

// A relay may send events at addresses the engine does not listen on (yet):
// one that came before its channel was opened still arrives when the
// channel's catch-up brings it.
TEST(RelayFaults, AnEventSeenBeforeItsChannelOpenedArrivesByTheCatchUp) {
    const std::string secretC = std::string(63, '3') + "c";
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    auto pair = pairKeys(Secret32(*key32FromHex(secretC)), *key32FromHex(kPubA), std::nullopt, "chat");
    ASSERT_TRUE(pair);
    const std::string live = eventFor(pair->addressToTheirs, sealForPair(pair->contentKey, pair->addressToTheirs, "early"));
    std::atomic<bool> seenEarly{false};
    test::FaultRelay early({{true, [&](test::FaultConnection& c) {
        c.readText();  // live
        c.sendText(nlohmann::json::array({"EOSE", nlohmann::json::parse(c.readText())[1]}).dump());
        c.sendText(live);
        while (!seenEarly) std::this_thread::sleep_for(10ms);
        c.readText();  // live again, with the new channel
        const std::string page = nlohmann::json::parse(c.readText())[1].get<std::string>();
        c.sendText(R"(["EVENT",")" + page + "\"," + live.substr(live.find('{')));
        c.sendText(nlohmann::json::array({"EOSE", page}).dump());
        c.hangUntilClosed();
    }}});
    RelayEngine e(keys, quickOptions());
    ASSERT_EQ(e.subscribe(0, kPubB, false, false), "ok");
    ASSERT_EQ(e.init(early.url()), "ok");
    ASSERT_TRUE(waitUntil([&] { return nlohmann::json::parse(e.transportState())["dropped"]["foreign"] == 1; }));
    ASSERT_EQ(e.subscribe(0, test::publicHex(secretC), false, false), "ok");
    seenEarly = true;
    nlohmann::json state;
    EXPECT_TRUE(waitUntil([&] {
        state = nlohmann::json::parse(e.transportState());
        return state["waiting"] == 1;
    })) << state.dump();
    EXPECT_EQ(state["dropped"]["duplicate"], 0);
}

// Anyone holding an invite can fill a first-contact address: what waits of
// it stays within its share, and memory with it.
TEST(RelayFaults, AFloodAtAFirstContactAddressHoldsMemoryFlat) {
    auto keys = std::make_shared<FixedKeys>();
    keys->set(0, kSecretA);
    Key32 drop = publicOf(firstContactSecret(Secret32(*key32FromHex(kSecretA)), 0));
    std::string address = dropAddress(drop);
    const int kFlood = 1000;
    std::vector<std::string> events;
    for (int i = 0; i < kFlood; ++i)
        events.push_back(eventFor(address, sealForDrop(drop, address, std::to_string(i) + std::string(8000, 'f'))));
    std::atomic<bool> go{false};
    test::FaultRelay flooding({{true, [&](test::FaultConnection& c) {
        c.readText();
        c.readText();
        while (!go) std::this_thread::sleep_for(10ms);
        for (const auto& event : events) c.sendText(event);
        c.hangUntilClosed();
    }}});
    EngineOptions options = quickOptions();
    options.inbox.openFrames = 100;
    RelayEngine e(keys, options);
    ASSERT_EQ(e.subscribeFirstContact(0, 0), "ok");
    ASSERT_EQ(e.init(flooding.url()), "ok");
    ASSERT_TRUE(waitUntil([&] { return relayEntry(e.transportState(), flooding.url())["up"] == true; }));
    std::int64_t before = heapInUse();
    go = true;
    nlohmann::json state;
    ASSERT_TRUE(waitUntil([&] {
        state = nlohmann::json::parse(e.transportState());
        return state["waiting"].get<int>() + state["dropped"]["inbox_full"].get<int>() >= kFlood;
    }, 30s)) << state.dump();
    std::int64_t grown = heapInUse() - before;
    EXPECT_EQ(state["waiting"], 100);
    EXPECT_EQ(state["dropped"]["inbox_full"], kFlood - 100);
    // A thousand frames of 8 KB would hold 8 MB; a hundred hold under one.
    EXPECT_LT(grown, 3 << 20) << grown;
}

}  // namespace
}  // namespace vesk::relay
