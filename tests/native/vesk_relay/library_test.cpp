// The relay family as the program reaches it: libvesk.so loaded with dlopen,
// keys from the engine's identity store, talking through the third-party
// relay with a second engine in its own process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine_library.h"
#include "relay_process.h"
#include "test_keys.h"
#include "support/test_paths.h"

namespace vesk::relay {
namespace {

using namespace std::chrono_literals;

using Library = test::EngineLibrary;

bool waitUntil(const std::function<bool()>& test, std::chrono::milliseconds wait = 15s) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (test()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return test();
}

TEST(RelayLibrary, ExportsCarryFramesWithTheIdentityStoresKeys) {
    std::string missing = test::TestRelay::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const std::string secretA = std::string(63, '6') + "a", secretB = std::string(63, '7') + "b";
    const std::string pubA = test::publicHex(secretA), pubB = test::publicHex(secretB);
    ASSERT_EQ(lib.call("VeskRestoreIdentity", std::string(64, '5').c_str(), secretA.c_str()).rfind("error", 0),
              std::string::npos);
    ASSERT_EQ(lib.call("VeskMyXPubkey"), pubA);

    test::TestRelay relay;
    ASSERT_TRUE(relay.start());
    test::PeerEngine peer;
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.call("key\t0\t" + secretB), "ok");
    ASSERT_EQ(peer.call("init\t" + relay.url()), "ok");
    ASSERT_EQ(peer.call("sub\t0\t" + pubA + "\t0\t0"), "ok");
    // The test relay is reached straight, which only "balanced" allows.
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
    ASSERT_EQ(lib.call("VeskNostrInit", relay.url().c_str()), "ok");
    ASSERT_EQ(lib.call("VeskNostrSubscribe", std::int32_t{0}, pubB.c_str()), "ok");
    ASSERT_EQ(lib.call("VeskNostrSubscribeFirstContact", std::int32_t{0}, std::int32_t{3}), "ok");
    ASSERT_TRUE(waitUntil([&] { return lib.firstContactRelays() == 1; }));

    // The address that invites carry (VeskFirstContactPk) is the one the listener hears.
    std::string fc = lib.call("VeskFirstContactPk", std::int32_t{0}, std::int32_t{3});
    EXPECT_EQ(peer.call("fcsend\t0\t" + pubA + "\t" + fc + "\tknocking"), "ok");
    EXPECT_EQ(peer.call("send\t0\t" + pubA + "\tto the library"), "ok");
    EXPECT_EQ(lib.call("VeskNostrSend", std::int32_t{0}, pubB.c_str(), "to the peer"), "ok");

    std::map<std::string, std::string> got;
    ASSERT_TRUE(waitUntil([&] {
        auto poll = nlohmann::json::parse(lib.call("VeskNostrPoll"));
        for (const auto& m : poll["m"]) got[m["c"].get<std::string>()] = m["t"].get<std::string>();
        if (!poll["k"].get<std::string>().empty()) {
            EXPECT_EQ(lib.call("VeskNostrAck", poll["k"].get<std::string>().c_str(), "[]"), "ok");
        }
        return got.size() >= 2;
    }));
    EXPECT_EQ(got["knocking"], "firstcontact");
    EXPECT_EQ(got["to the library"], pubB);
    ASSERT_TRUE(waitUntil([&] {
        return peer.call("poll").find("to the peer") != std::string::npos;
    }));

    auto state = nlohmann::json::parse(lib.call("VeskTransportState"));
    EXPECT_EQ(state["relays"][0]["up"], true);
    EXPECT_EQ(lib.call("VeskCatchupState").find(' ') != std::string::npos, true);
    EXPECT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
    EXPECT_EQ(lib.call("VeskTransportMode"), "balanced");
    EXPECT_EQ(lib.call("VeskNostrSend", std::int32_t{9}, pubB.c_str(), "x"), "error: no identity 9");
}

// Two engine libraries in two processes. The hello seal key is computed by
// each side for the other and comes out the same; a hello and an opener at an
// invite arrive with the key in front that the receiver's own check gives.
TEST(RelayLibrary, HelloAndInviteFramesCarrySealKeysThatBothEndsDerive) {
    std::string missing = test::TestRelay::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const std::string secretA = std::string(63, '8') + "a", secretB = std::string(63, '9') + "b";
    const std::string secretB2 = std::string(63, 'c') + "1", inviteSecret = std::string(63, 'd') + "2";
    const std::string pubA = test::publicHex(secretA), pubB = test::publicHex(secretB);
    const std::string pubB2 = test::publicHex(secretB2);
    const std::string invite = std::string(30, '0') + "5e";
    ASSERT_EQ(lib.call("VeskRestoreIdentity", std::string(64, '3').c_str(), secretA.c_str()).rfind("error", 0),
              std::string::npos);
    test::PeerEngine b;
    ASSERT_TRUE(b.startProgram(zenfa::test::binPath("vesk_library_peer")));
    ASSERT_EQ(b.call("VeskRestoreIdentity\tss\t" + std::string(64, '4') + "\t" + secretB).rfind("error", 0),
              std::string::npos);
    ASSERT_EQ(b.call("VeskIdentityPut\tis\t2\t" + secretB2), "ok");

    // Each end from its own secret and the other's key; an onlooker with
    // another key gets something else.
    std::string aForB = lib.call("VeskHelloSealPk", std::int32_t{0}, pubB.c_str());
    ASSERT_EQ(aForB.size(), 64u) << aForB;
    EXPECT_EQ(b.call("VeskHelloSealPk\tis\t0\t" + pubA), aForB);
    std::string aForB2 = lib.call("VeskHelloSealPk", std::int32_t{0}, pubB2.c_str());
    EXPECT_EQ(b.call("VeskHelloSealPk\tis\t2\t" + pubA), aForB2);
    EXPECT_NE(aForB2, aForB);
    EXPECT_NE(b.call("VeskHelloSealPk\tis\t0\t" + pubB2), aForB2);

    test::TestRelay relay;
    ASSERT_TRUE(relay.start());
    // The test relay is reached straight, which only "balanced" allows.
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
    ASSERT_EQ(lib.call("VeskNostrInit", relay.url().c_str()), "ok");
    ASSERT_EQ(b.call("VeskSetTransportMode\ts\tbalanced"), "ok");
    ASSERT_EQ(b.call("VeskNostrInit\ts\t" + relay.url()), "ok");
    ASSERT_EQ(b.call("VeskNostrSubscribeFirstContact\tii\t0\t1"), "ok");
    ASSERT_EQ(b.call("VeskNostrSubscribeFcKey\tiss\t2\t" + invite + "\t" + inviteSecret), "ok");
    ASSERT_TRUE(waitUntil([&] {
        return nlohmann::json::parse(b.call("VeskTransportState\t-"))["relays"][0]["up"] == true;
    }));

    std::string fc = b.call("VeskFirstContactPk\tii\t0\t1");
    std::string inviteKey = b.call("VeskFcKeyPk\ts\t" + inviteSecret);
    EXPECT_EQ(lib.call("VeskNostrSendHello", std::int32_t{0}, pubB.c_str(), fc.c_str(), "WkhMMQ.7"), "ok");
    EXPECT_EQ(lib.call("VeskNostrSendFirstContact", std::int32_t{0}, pubB2.c_str(), inviteKey.c_str(), "AwE="), "ok");

    std::map<std::string, std::string> byTag;
    ASSERT_TRUE(waitUntil([&] {
        auto poll = nlohmann::json::parse(b.call("VeskNostrPoll\t-"));
        for (const auto& m : poll["m"]) byTag[m["t"].get<std::string>()] = m["c"].get<std::string>();
        if (!poll["k"].get<std::string>().empty()) b.call("VeskNostrAck\tss\t" + poll["k"].get<std::string>() + "\t[]");
        return byTag.size() >= 2;
    }));
    // The receiver's checks: the key from index 4 of a hello, and the 64
    // characters before "|" of an invite frame, against its own derivation
    // for the sender's identity key and the identity the frame came for.
    const std::string hello = byTag["firstcontact"];
    ASSERT_EQ(hello.size(), 69u + 8u) << hello;
    EXPECT_EQ(hello.substr(0, 4), "zhl:");
    EXPECT_EQ(hello[68], '|');
    EXPECT_EQ(hello.substr(4, 64), b.call("VeskHelloSealPk\tis\t0\t" + pubA));
    EXPECT_EQ(hello.substr(69), "WkhMMQ.7");
    const std::string opener = byTag["f2:" + invite];
    ASSERT_EQ(opener.size(), 65u + 4u) << opener;
    EXPECT_EQ(opener[64], '|');
    EXPECT_EQ(opener.substr(0, 64), b.call("VeskHelloSealPk\tis\t2\t" + pubA));
    EXPECT_EQ(opener.substr(65), "AwE=");
}

// A seeded pair talks at the pair's own addresses once each engine was given
// the seed, while callers go on naming the peer by its key alone; an engine
// without the seed hears nothing of it.
TEST(RelayLibrary, ASeededPairTalksWithoutNamingTheSeedAgain) {
    std::string missing = test::TestRelay::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const std::string secretA = std::string(63, '2') + "a", secretB = std::string(63, '3') + "b";
    const std::string pubA = test::publicHex(secretA), pubB = test::publicHex(secretB);
    const std::string seed = std::string(62, 'e') + "07";
    ASSERT_EQ(lib.call("VeskRestoreIdentity", std::string(64, '1').c_str(), secretA.c_str()).rfind("error", 0),
              std::string::npos);
    test::TestRelay relay;
    ASSERT_TRUE(relay.start());
    test::PeerEngine b;
    ASSERT_TRUE(b.startProgram(zenfa::test::binPath("vesk_library_peer")));
    ASSERT_EQ(b.call("VeskRestoreIdentity\tss\t" + std::string(64, '4') + "\t" + secretB).rfind("error", 0),
              std::string::npos);
    ASSERT_EQ(b.call("VeskSetTransportMode\ts\tbalanced"), "ok");
    ASSERT_EQ(b.call("VeskNostrInit\ts\t" + relay.url()), "ok");
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
    ASSERT_EQ(lib.call("VeskNostrInit", relay.url().c_str()), "ok");

    ASSERT_EQ(lib.call("VeskPairSeed", std::int32_t{0}, pubB.c_str(), seed.c_str()), "ok");
    ASSERT_EQ(b.call("VeskPairSeed\tiss\t0\t" + pubA + "\t" + seed), "ok");
    // Listening again by the key alone keeps the pair's addresses.
    ASSERT_EQ(b.call("VeskNostrSubscribe\tis\t0\t" + pubA), "ok");
    ASSERT_TRUE(waitUntil([&] { return nlohmann::json::parse(b.call("VeskTransportState\t-"))["relays"][0]["up"] == true; }));

    EXPECT_EQ(lib.call("VeskNostrSend", std::int32_t{0}, pubB.c_str(), "seeded"), "ok");
    EXPECT_EQ(b.call("VeskNostrSend\tiss\t0\t" + pubA + "\tanswer"), "ok");
    std::map<std::string, std::string> atB, atA;
    auto poll = [](std::map<std::string, std::string>& got, const std::string& answer, const auto& ack) {
        auto json = nlohmann::json::parse(answer);
        for (const auto& m : json["m"]) got[m["c"].get<std::string>()] = m["t"].get<std::string>();
        if (!json["k"].get<std::string>().empty()) ack(json["k"].get<std::string>());
    };
    ASSERT_TRUE(waitUntil([&] {
        poll(atB, b.call("VeskNostrPoll\t-"), [&](const std::string& k) { b.call("VeskNostrAck\tss\t" + k + "\t[]"); });
        poll(atA, lib.call("VeskNostrPoll"), [&](const std::string& k) { lib.call("VeskNostrAck", k.c_str(), "[]"); });
        return atB.contains("seeded") && atA.contains("answer");
    })) << "at B: " << atB.size() << ", at A: " << atA.size();
    EXPECT_EQ(atB["seeded"], pubA);
    EXPECT_EQ(atA["answer"], pubB);
}

// Pair codes between two engine libraries, each in its own process.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string digitsOf(const std::string& shareAnswer) {
    auto w = splitWords(shareAnswer);
    return w.size() == 5 ? w[2] + w[3] + w[4] : "";
}

TEST(RelayLibrary, TwoEnginesPairByCodeAndAWrongCodeFindsNothing) {
    std::string missing = test::TestRelay::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    test::TestRelay relay;
    ASSERT_TRUE(relay.start());
    test::PeerEngine b;
    ASSERT_TRUE(b.startProgram(zenfa::test::binPath("vesk_library_peer")));
    // The test relay is reached straight, which only "balanced" allows.
    ASSERT_EQ(lib.call("VeskSetTransportMode", "balanced"), "ok");
    ASSERT_EQ(lib.call("VeskNostrInit", relay.url().c_str()), "ok");
    ASSERT_EQ(b.call("VeskSetTransportMode\ts\tbalanced"), "ok");
    ASSERT_EQ(b.call("VeskNostrInit\ts\t" + relay.url()), "ok");

    const std::string inviteA = "aW52aXRlIG9mIEE=", inviteB = "aW52aXRlIG9mIEI=";  // "invite of A", "invite of B"
    const std::string shared = lib.call("VeskPairShare", inviteA.c_str());
    auto w = splitWords(shared);
    ASSERT_EQ(w.size(), 5u) << shared;
    ASSERT_EQ(w[0], "ok");
    EXPECT_EQ(w[2].size(), 2u);
    EXPECT_EQ(w[3].size(), 3u);
    EXPECT_EQ(w[4].size(), 3u);
    const std::int64_t sharer = std::stoll(w[1]);
    const std::string code = digitsOf(shared);
    std::string wrongCode = code;
    wrongCode[7] = code[7] == '9' ? '0' : static_cast<char>(code[7] + 1);

    auto joinWrong = splitWords(b.call("VeskPairJoin\tss\t" + wrongCode + "\t" + inviteB));
    ASSERT_EQ(joinWrong.size(), 2u);
    ASSERT_EQ(joinWrong[0], "ok");
    // The code as the user typed it, with the shown blanks.
    auto join = splitWords(b.call("VeskPairJoin\tss\t" + w[2] + " " + w[3] + " " + w[4] + "\t" + inviteB));
    ASSERT_EQ(join.size(), 2u);
    ASSERT_EQ(join[0], "ok");

    std::string sharerSaw, joinerSaw;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (sharerSaw.rfind("done ", 0) != 0) sharerSaw = lib.call("VeskPairStep", sharer);
            if (joinerSaw.rfind("done ", 0) != 0) joinerSaw = b.call("VeskPairStep\tl\t" + join[1]);
            return sharerSaw.rfind("done ", 0) == 0 && joinerSaw.rfind("done ", 0) == 0;
        },
        30s))
        << sharerSaw << " / " << joinerSaw;
    EXPECT_EQ(sharerSaw, "done " + inviteB);
    EXPECT_EQ(joinerSaw, "done " + inviteA);
    // The wrong code leads to an address where nobody is: the joiner keeps
    // looking and the sharer never heard of it.
    EXPECT_EQ(b.call("VeskPairStep\tl\t" + joinWrong[1]), "look");

    EXPECT_EQ(lib.call("VeskPairCancel", sharer), "ok");
    EXPECT_EQ(lib.call("VeskPairStep", sharer), "error: no pairing");
    EXPECT_EQ(lib.call("VeskPairCancel", sharer), "error: no pairing");
    EXPECT_EQ(b.call("VeskPairCancel\tl\t" + join[1]), "ok");
    EXPECT_EQ(b.call("VeskPairCancel\tl\t" + joinWrong[1]), "ok");
    EXPECT_EQ(lib.call("VeskDecoyPairLook", "42"), "look");
}

TEST(RelayLibrary, PairCodeRefusalsAndUnreachedRelaysAnswerInTime) {
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const char* invite = "aW52aXRl";
    struct Case {
        const char* code;
        const char* invite;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"123456", invite, "error: old"},       {"12 34 56", invite, "error: old"},
        {"1234567", invite, "error: code"},     {"1234567a", invite, "error: code"},
        {"", invite, "error: code"},            {"123456789", invite, "error: code"},
        {"12345678", "not base64!", "error: bad invite"}, {"12345678", "", "error: bad invite"},
    };
    for (const auto& c : cases) EXPECT_EQ(lib.call("VeskPairJoin", c.code, c.invite), c.answer) << c.code;
    EXPECT_EQ(lib.call("VeskPairShare", ""), "error: bad invite");
    EXPECT_EQ(lib.call("VeskDecoyPairLook", "4"), "error: code");
    EXPECT_EQ(lib.call("VeskPairStep", std::int64_t{1} << 40), "error: no pairing");
    EXPECT_EQ(lib.call("VeskPairSeed", std::int32_t{0}, std::string(64, 'a').c_str(), "beef"), "error: bad seed");

    // No relay listens at this address: share and look say so promptly, a
    // joiner's steps answer at once with "unreached".
    test::TestRelay relay;
    ASSERT_TRUE(test::TestRelay::unavailableReason().empty());
    ASSERT_TRUE(relay.start());
    const std::string url = relay.url();
    relay.stop();
    ASSERT_EQ(lib.call("VeskNostrInit", url.c_str()), "ok");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.call("VeskPairShare", invite), "error: unreached");
    EXPECT_EQ(lib.call("VeskDecoyPairLook", "42"), "unreached");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 25s);
    auto join = splitWords(lib.call("VeskPairJoin", "12345678", invite));
    ASSERT_EQ(join.size(), 2u);
    const std::int64_t handle = std::stoll(join[1]);
    ASSERT_TRUE(waitUntil([&] { return lib.call("VeskPairStep", handle) == "unreached"; }, 10s));
    started = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) lib.call("VeskPairStep", handle);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(lib.call("VeskPairCancel", handle), "ok");
}

}  // namespace
}  // namespace vesk::relay
