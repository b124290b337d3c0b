// Keeping a claimed handle pointed here, over scripted registry operations and
// an in-memory secure store.
#include <gtest/gtest.h>

#include <map>

#include "app/contacts/handle_repoint.h"
#include "app/db_core/db_test_support.h"
#include "core/util/json.h"

namespace zenfa {
namespace {

using test::awaitTask;

const std::string kFace(64, 'a');

std::string record(const std::string& key, const std::string& invite) {
    return dumpJson(Json{{"names", {{"alice", key}}}, {"invite", invite}});
}

struct Registry {
    std::string invite = "zenfa://share?v=4&i=NOW";
    std::vector<std::string> claims;  // invites claimed with
    std::string claimAnswer = "ok";
    std::string record = "error: status 404";
    bool fetchRaises = false;
    std::map<std::string, std::string> secure;

    HandleRepoint repointer() {
        HandleRepoint::Ops ops;
        ops.currentInvite = [this]() -> QCoro::Task<std::string> { co_return std::string(invite); };
        ops.claimCall = [this](std::string, std::string inv, std::string bio) -> QCoro::Task<std::string> {
            claims.push_back(inv + "|" + bio);
            co_return std::string(claimAnswer);
        };
        ops.fetch = [this](std::string path) -> QCoro::Task<std::string> {
            EXPECT_EQ(path, "/.well-known/zenfa.json?name=alice");
            if (fetchRaises) throw std::runtime_error("no tor");
            co_return std::string(record);
        };
        ops.faceKey = [] { return kFace; };
        ops.readSecure = [this](std::string key) -> QCoro::Task<std::optional<std::string>> {
            auto it = secure.find(key);
            co_return it == secure.end() ? std::nullopt : std::optional(it->second);
        };
        ops.writeSecure = [this](std::string key, std::optional<std::string> value) -> QCoro::Task<void> {
            if (value) secure[key] = *value;
            else secure.erase(key);
            co_return;
        };
        return HandleRepoint(std::move(ops));
    }
};

TEST(HandleRepoint, TheMarkKeepsAPlacedPairFromBeingClaimedAgain) {
    // SHA-256 of "alice\nx".
    EXPECT_EQ(claimMark("alice", "x"), "43c06c296dc1b995c9b3f2fbeb7aaee4ff604d1080abaae757ef1e39077c5647");
    Registry r;
    r.secure["my_handle_bio"] = "hi";
    auto rp = r.repointer();
    EXPECT_EQ(awaitTask(rp.repoint("alice")), "ok");
    EXPECT_EQ(r.secure["my_handle_claimed"], claimMark("alice", r.invite));
    EXPECT_EQ(awaitTask(rp.repoint("alice")), std::nullopt);
    ASSERT_EQ(r.claims.size(), 1u);
    EXPECT_EQ(r.claims[0], r.invite + "|hi");
    EXPECT_EQ(awaitTask(rp.repoint("alice", true)), "ok");
    // A renewed invite no longer matches the mark.
    r.invite = "zenfa://share?v=4&i=NEW";
    EXPECT_EQ(awaitTask(rp.repoint("alice")), "ok");
    EXPECT_EQ(r.claims.size(), 3u);
    // `still` answering false stops the claim.
    r.invite = "zenfa://share?v=4&i=NEWER";
    EXPECT_EQ(awaitTask(rp.repoint("alice", false, [] { return false; })), std::nullopt);
    EXPECT_EQ(r.claims.size(), 3u);
    awaitTask(rp.forget());
    EXPECT_FALSE(r.secure.count("my_handle_claimed"));
}

TEST(HandleRepoint, AnUnansweredClaimIsLookedUp) {
    struct Case {
        std::string answer;
        std::string record;
        bool raises;
        std::string result;
        bool marked;
    } cases[] = {
        {"error: no answer in 75 s", record(kFace, "zenfa://share?v=4&i=NOW"), false, "ok", true},
        {"error: no answer", "", true, "error: no answer", false},
        {"error: bad answer from the registry", record(kFace, "zenfa://share?v=4&i=OLD"), false,
         "error: bad answer from the registry", false},
        {"error: taken", record(kFace, "zenfa://share?v=4&i=NOW"), false, "error: taken", false},
    };
    for (const auto& c : cases) {
        Registry r;
        r.claimAnswer = c.answer;
        r.record = c.record;
        r.fetchRaises = c.raises;
        auto rp = r.repointer();
        EXPECT_EQ(awaitTask(rp.repoint("alice")), c.result) << c.answer;
        EXPECT_EQ(r.secure.count("my_handle_claimed") == 1, c.marked) << c.answer;
    }
}

TEST(HandleRepoint, CheckRepairsMissingAndStaleRecords) {
    using H = HandleAtRegistry;
    struct Case {
        std::string what, record, claimAnswer;
        H at;
        std::size_t claims;
    } cases[] = {
        {"mine", record(kFace, "zenfa://share?v=4&i=NOW"), "ok", H::mine, 0},
        {"foreign", record(std::string(64, 'b'), "zenfa://share?v=4&i=NOW"), "ok", H::foreign, 0},
        {"unknown", "error: status 500", "ok", H::unknown, 0},
        {"missing, claimed", "error: status 404", "ok", H::mine, 1},
        {"stale, claimed", record(kFace, "zenfa://share?v=4&i=OLD"), "ok", H::mine, 1},
        {"stale, taken", record(kFace, "zenfa://share?v=4&i=OLD"), "error: taken", H::foreign, 1},
        {"missing, refused", "error: status 404", "error: full", H::unknown, 1},
    };
    for (const auto& c : cases) {
        Registry r;
        r.record = c.record;
        r.claimAnswer = c.claimAnswer;
        // A mark in place does not keep a repair from claiming.
        r.secure["my_handle_claimed"] = claimMark("alice", r.invite);
        if (c.at != H::mine) r.secure.erase("my_handle_claimed");
        auto rp = r.repointer();
        EXPECT_EQ(handleAtRegistryName(awaitTask(rp.check("alice"))), handleAtRegistryName(c.at)) << c.what;
        EXPECT_EQ(r.claims.size(), c.claims) << c.what;
        if (c.at == H::mine) {
            EXPECT_EQ(r.secure["my_handle_claimed"], claimMark("alice", r.invite)) << c.what;
        }
    }
}

TEST(HandleRepoint, WaitsAndLines) {
    const int failures[] = {0, 1, 2, 3, 4, 5, 9};
    const std::int64_t minutes[] = {1, 1, 2, 4, 8, 15, 15};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(repointRetryMinutes(failures[i]), minutes[i]) << failures[i];
    EXPECT_EQ(repointDelaySeconds([](std::uint32_t) { return 0u; }), 5);
    EXPECT_EQ(repointDelaySeconds([](std::uint32_t bound) { return bound - 1; }), 60);
    for (int i = 0; i < 50; ++i) {
        auto s = repointDelaySeconds();
        EXPECT_GE(s, 5);
        EXPECT_LE(s, 60);
    }
    EXPECT_EQ(handleRefusalLine("error: taken", "alice"), "That handle is taken");
    EXPECT_EQ(handleRefusalLine("error: taken ", "alice"), "Couldn't reach the registry.\nTry again in a minute.");
    EXPECT_NE(handleRefusalLine("error: not yours", "alice").find("@alice is not yours on this"), std::string::npos);
    EXPECT_EQ(handleRefusalLine("error: busy", "alice"), "The registry is busy.\nTry again in a minute.");
    EXPECT_EQ(handleRefusalLine("error: refused", "alice"), "The registry said no.");
}

}  // namespace
}  // namespace zenfa
