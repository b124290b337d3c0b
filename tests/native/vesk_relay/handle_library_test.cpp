// Public handles between two engine libraries, each in its own process,
// through the third-party relay: the first claim holds a handle, the other
// engine finds it and cannot take, release or list it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine_library.h"
#include "relay_process.h"
#include "support/test_paths.h"

namespace vesk::relay {
namespace {

using Library = test::EngineLibrary;

const std::string kRecordOf = "https://zenfa.example/.well-known/zenfa.json?name=";

TEST(HandleLibrary, AClaimedHandleIsFoundAndHeldAgainstAnotherEngine) {
    std::string missing = test::TestRelay::unavailableReason();
    ASSERT_TRUE(missing.empty()) << missing;
    Library a;
    ASSERT_TRUE(a.loaded()) << dlerror();
    test::TestRelay relay;
    ASSERT_TRUE(relay.start());
    test::PeerEngine b;
    ASSERT_TRUE(b.startProgram(zenfa::test::binPath("vesk_library_peer")));

    ASSERT_EQ(a.call("VeskRestoreIdentity", std::string(64, '1').c_str(), std::string(64, '2').c_str()).find("error"),
              std::string::npos);
    ASSERT_EQ(b.call("VeskRestoreIdentity\tss\t" + std::string(64, '3') + "\t" + std::string(64, '4')).find("error"),
              std::string::npos);
    const std::string keyA = a.call("VeskMyEdPubkey"), keyB = b.call("VeskMyEdPubkey\t-");
    ASSERT_EQ(keyA.size(), 64u);
    // The test relay is reached straight, which only "balanced" allows.
    ASSERT_EQ(a.call("VeskSetTransportMode", "balanced"), "ok");
    ASSERT_EQ(a.call("VeskNostrInit", relay.url().c_str()), "ok");
    ASSERT_EQ(b.call("VeskSetTransportMode\ts\tbalanced"), "ok");
    ASSERT_EQ(b.call("VeskNostrInit\ts\t" + relay.url()), "ok");

    const std::string inviteA = "zenfa://share?v=4&i=QUFB", inviteA2 = "zenfa://share?v=4&i=QUFC";
    EXPECT_EQ(b.call("VeskOwnHandleGetJSON\ts\t" + kRecordOf + "alice_h"), "error: status 404");
    EXPECT_EQ(a.call("VeskHandleCheck", "alice_h"), "free");
    // A bio that is not UTF-8 would make a record nobody can read: nothing is sent.
    EXPECT_EQ(a.call("VeskHandleClaim", "alice_h", inviteA.c_str(), "\xff\xfe"), "error: refused");
    EXPECT_EQ(b.call("VeskHandleCheck\ts\talice_h"), "free");
    ASSERT_EQ(a.call("VeskHandleClaim", "alice_h", inviteA.c_str(), "hello there"), "ok");

    auto record = nlohmann::json::parse(b.call("VeskOwnHandleGetJSON\ts\t" + kRecordOf + "alice_h"));
    EXPECT_EQ(record["names"]["alice_h"], keyA);
    EXPECT_EQ(record["invite"], inviteA);
    EXPECT_EQ(record["bio"], "hello there");
    EXPECT_EQ(b.call("VeskHandleCheck\ts\talice_h"), "taken");
    EXPECT_EQ(b.call("VeskDecoyHandleCheck\ts\talice_h"), "taken");
    EXPECT_EQ(a.call("VeskHandleCheck", "alice_h"), "free");  // one's own handle can be claimed again
    EXPECT_EQ(b.call("VeskHandleClaim\tsss\talice_h\tzenfa://share?v=4&i=QkJC\tb"), "error: taken");
    EXPECT_EQ(b.call("VeskHandleRelease\ts\talice_h"), "error: not yours");
    EXPECT_EQ(b.call("VeskHandleListing\tsss\talice_h\t1\tBob"), "error: not yours");

    // The owner repoints it; the refused tries changed nothing.
    ASSERT_EQ(a.call("VeskHandleClaim", "alice_h", inviteA2.c_str(), ""), "ok");
    ASSERT_EQ(a.call("VeskHandleListing", "alice_h", "1", "Alice"), "ok");
    record = nlohmann::json::parse(b.call("VeskOwnHandleGetJSON\ts\t" + kRecordOf + "alice_h"));
    EXPECT_EQ(record["names"]["alice_h"], keyA);
    EXPECT_EQ(record["invite"], inviteA2);

    // Listed, it is found by its handle or its name; the other engine's own
    // handle, never listed, is not.
    const std::string search = "https://zenfa.example/handle/search";
    auto found = nlohmann::json::parse(b.call("VeskSearchPost\tss\t" + search + "\t{\"q\":\"ALICE\"}"));
    ASSERT_EQ(found["results"].size(), 1u) << found.dump();
    EXPECT_EQ(found["results"][0]["handle"], "alice_h");
    EXPECT_EQ(found["results"][0]["name"], "Alice");
    EXPECT_EQ(found["results"][0]["fp"], keyA.substr(0, 8));
    EXPECT_EQ(nlohmann::json::parse(b.call("VeskSearchPost\tss\t" + search + "\t{\"q\":\"nobody\"}"))["results"].size(),
              0u);
    EXPECT_EQ(b.call("VeskSearchPost\tss\t" + search + "\t{\"q\":7}"), "error: status 400");

    // Released, it is free for the other engine, which then holds it.
    ASSERT_EQ(a.call("VeskHandleRelease", "alice_h"), "ok");
    EXPECT_EQ(b.call("VeskOwnHandleGetJSON\ts\t" + kRecordOf + "alice_h"), "error: status 404");
    ASSERT_EQ(b.call("VeskHandleClaim\tsss\talice_h\tzenfa://share?v=4&i=QkJC\tb"), "ok");
    EXPECT_EQ(a.call("VeskHandleClaim", "alice_h", inviteA.c_str(), ""), "error: taken");
    record = nlohmann::json::parse(a.call("VeskOwnHandleGetJSON", (kRecordOf + "alice_h").c_str()));
    EXPECT_EQ(record["names"]["alice_h"], keyB);
    // A released listing is no longer found.
    found = nlohmann::json::parse(b.call("VeskSearchPost\tss\t" + search + "\t{\"q\":\"alice\"}"));
    EXPECT_EQ(found["results"].size(), 0u) << found.dump();
}

TEST(HandleLibrary, MalformedCallsAreRefusedWithoutAsking) {
    Library a;
    ASSERT_TRUE(a.loaded()) << dlerror();
    struct Case {
        const char *handle, *invite, *answer;
    } claims[] = {
        {"Alice", "zenfa://share?v=4&i=QUFB", "error: refused"},
        {"al", "zenfa://share?v=4&i=QUFB", "error: refused"},
        {"a'; drop", "zenfa://share?v=4&i=QUFB", "error: refused"},
        {"alice", "https://example/?v=4", "error: bad invite"},
        {"alice", "zenfa://share?v=4&i=A B", "error: bad invite"},
        {nullptr, "zenfa://share?v=4&i=QUFB", "error: refused"},
    };
    for (const auto& c : claims) EXPECT_EQ(a.call("VeskHandleClaim", c.handle, c.invite, ""), c.answer) << c.invite;
    EXPECT_EQ(a.call("VeskHandleListing", "alice", "yes", ""), "error: refused");
    EXPECT_EQ(a.call("VeskOwnHandleGetJSON", "https://zenfa.example/.well-known/zenfa.json?name=../x"),
              "error: status 400");
    EXPECT_EQ(a.call("VeskOwnHandleGetJSON", "https://zenfa.example/profile"), "error: status 400");
    EXPECT_EQ(a.call("VeskOwnHandleGetJSON", static_cast<const char*>(nullptr)), "error: status 400");
}

}  // namespace
}  // namespace vesk::relay
