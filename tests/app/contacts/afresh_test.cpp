// Starting afresh after a restore: paced rounds with their budget and order,
// the asks and their refusals, and the settling of identities at start-up
// over a real database.
#include <gtest/gtest.h>

#include "app/contacts/afresh.h"
#include "app/db/vesk_db.h"
#include "core/runtime/clock.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa {
namespace {

using test::runTask;
using test::TempFolder;
constexpr std::int64_t kDay = 86'400'000;

struct World {
    std::int64_t now = 1'000 * kDay;
    std::set<std::string> restored, sessions, blocked, notAccepted, older, roundIgnored;
    std::vector<std::string> contacts;
    std::vector<std::pair<std::string, std::optional<std::int64_t>>> heals;
    bool heldSend = false, done = false;
    VeskDb* db = reinterpret_cast<VeskDb*>(this);  // only passed back to the fake hooks

    AfreshHooks hooks() {
        AfreshHooks h;
        h.now = [this] { return now; };
        h.everydayHeld = [this] { return heldSend; };
        h.hasSessionWith = [this](std::string p) -> QCoro::Task<bool> { co_return sessions.contains(p); };
        h.reach = [this](std::string) -> QCoro::Task<std::optional<ContactReach>> {
            co_return ContactReach{false, std::nullopt, db, "", "x"};
        };
        h.blockedAnywhere = [this](std::string p) -> QCoro::Task<bool> { co_return blocked.contains(p); };
        h.hasSignal = [](const std::string&) { return true; };
        h.sealsOnRestored = [this](std::string p) -> QCoro::Task<bool> { co_return restored.contains(p); };
        h.isAccepted = [this](VeskDb&, std::string p) -> QCoro::Task<bool> { co_return !notAccepted.contains(p); };
        h.restoreTime = [this] { return std::optional<std::int64_t>(now - 2 * kDay); };
        h.healSince = [](VeskDb&, std::string, std::int64_t fallback) -> QCoro::Task<std::int64_t> {
            co_return fallback / kDay * 24;
        };
        h.olderApp = [this](std::string p, VeskDb*) -> QCoro::Task<bool> { co_return older.contains(p); };
        h.sendHeal = [this](std::string p, std::int64_t, std::optional<std::int64_t> since) -> QCoro::Task<bool> {
            heals.emplace_back(p, since);
            co_return true;
        };
        h.askDue = [](std::string, std::int64_t) -> QCoro::Task<bool> { co_return true; };
        h.restoredLeft = [] { return true; };
        h.unaskedIds = [] { return std::vector<std::function<QCoro::Task<std::set<std::string>>()>>{}; };
        h.contactIds = [this]() -> QCoro::Task<std::vector<std::string>> { co_return std::vector<std::string>(contacts); };
        h.dropRestoredWhenDone = [this](std::function<bool(const std::string&)> ignore) -> QCoro::Task<bool> {
            for (const auto& p : {"blk-one", "new-one"})
                if (ignore(p)) roundIgnored.insert(p);
            co_return done;
        };
        return h;
    }
};

TEST(Afresh, GapIsTenToThirtyMinutes) {
    EXPECT_EQ(afreshGap([](std::uint32_t) { return 0u; }), 600'000);
    EXPECT_EQ(afreshGap([](std::uint32_t bound) { return bound - 1; }), 1'799'999);
    for (int i = 0; i < 50; ++i) {
        const auto gap = afreshGap(secureUniform());
        EXPECT_GE(gap, 600'000);
        EXPECT_LT(gap, 1'800'000);
    }
}

TEST(Afresh, RoundAsksEightRestoredFirstAndWaitsItsGap) {
    World world;
    for (int i = 0; i < 20; ++i) {
        const std::string p = "peer-" + std::to_string(i);
        world.restored.insert(p);
        world.sessions.insert(p);
    }
    world.contacts = {"plain-one", "peer-3"};
    world.sessions.insert("plain-one");
    AfreshDesk desk(world.hooks(), [](std::uint32_t) { return 0u; });
    for (const auto& p : world.restored) desk.restoredPeers().insert(p);
    desk.restoredPeers().insert("dev:abc");
    runTask(desk.askAfreshRound(world.now));
    EXPECT_EQ(world.heals.size(), 8u);
    for (const auto& [peer, since] : world.heals) {
        EXPECT_TRUE(world.restored.contains(peer)) << peer;
        EXPECT_EQ(since, (world.now - 2 * kDay) / kDay * 24);  // the restore day, in hours
    }
    EXPECT_EQ(desk.restoredPeers().size(), 13u);  // the 12 left unasked and the developer chat
    EXPECT_TRUE(desk.restoredPeers().contains("dev:abc"));
    EXPECT_EQ(desk.afreshNextAt(), world.now + 600'000);

    runTask(desk.askAfreshRound(world.now + 599'999));
    EXPECT_EQ(world.heals.size(), 8u);
    runTask(desk.askAfreshRound(world.now + 600'000));
    EXPECT_EQ(world.heals.size(), 16u);
}

TEST(Afresh, PeersNoLongerRestoredLeaveWithoutAnAsk) {
    World world;
    AfreshDesk desk(world.hooks());
    desk.restoredPeers() = {"moved-on", "dev:abc"};
    runTask(desk.askAfreshRound(world.now));
    EXPECT_TRUE(world.heals.empty());
    EXPECT_EQ(desk.restoredPeers(), std::set<std::string>{"dev:abc"});
}

TEST(Afresh, RoundEndsWhenTheRestoreIsDoneOrSendingHeld) {
    World world;
    world.done = true;
    world.restored = world.sessions = {"peer-a"};
    auto hooks = world.hooks();
    hooks.unaskedIds = [] {
        return std::vector<std::function<QCoro::Task<std::set<std::string>>()>>{
            []() -> QCoro::Task<std::set<std::string>> {
                throw std::runtime_error("unread");
                co_return std::set<std::string>{};
            },
            []() -> QCoro::Task<std::set<std::string>> { co_return std::set<std::string>{"blk-one"}; }};
    };
    AfreshDesk desk(hooks);
    desk.restoredPeers() = {"peer-a"};
    runTask(desk.askAfreshRound(world.now));
    EXPECT_TRUE(world.heals.empty());
    EXPECT_EQ(world.roundIgnored, std::set<std::string>{"blk-one"});  // the failing read added nothing

    World held;
    held.heldSend = true;
    AfreshDesk paused(held.hooks());
    runTask(paused.askAfreshRound(held.now));
    EXPECT_EQ(paused.afreshNextAt(), 0);
}

TEST(Afresh, AsksAndTheirRefusals) {
    World world;
    world.sessions = {"rest-ored", "not-acc", "old-app", "plain-one", "blk-one"};
    world.restored = {"rest-ored", "not-acc"};
    world.notAccepted = {"not-acc"};
    world.older = {"old-app"};
    world.blocked = {"blk-one"};
    AfreshDesk desk(world.hooks());
    EXPECT_TRUE(runTask(desk.askToStartAfresh("rest-ored")));
    EXPECT_FALSE(runTask(desk.askToStartAfresh("not-acc")));
    EXPECT_FALSE(runTask(desk.askToStartAfresh("old-app")));
    EXPECT_FALSE(runTask(desk.askToStartAfresh("blk-one")));
    EXPECT_FALSE(runTask(desk.askToStartAfresh("no-session")));
    EXPECT_FALSE(runTask(desk.askToStartAfresh("dev:abc")));
    EXPECT_TRUE(runTask(desk.askToStartAfresh("plain-one")));
    ASSERT_EQ(world.heals.size(), 2u);
    EXPECT_FALSE(world.heals[1].second);  // a plain heal carries no since
    // Only a plain ask waits for the card; a restored peer waits through the seal.
    EXPECT_EQ(desk.waitingForCard(), std::set<std::string>{"plain-one"});
    EXPECT_FALSE(desk.afreshCard("sealed-peer"));
    EXPECT_TRUE(desk.waitingForCard().contains("sealed-peer"));
    EXPECT_TRUE(desk.restoredPeers().contains("sealed-peer"));
}

TEST(Afresh, IdentitiesAfterARestore) {
    TempFolder folder;
    auto db = VeskDb::withKey(VeskContainer::everydayVault, folder.path(), std::string(64, 'f'));
    DbHandle conn = runTask(db->open());
    for (auto [id, kind, retired] : {std::tuple{0, "main", false}, std::tuple{1, "face", false},
                                     std::tuple{2, "pool", false}, std::tuple{3, "face", true},
                                     std::tuple{4, "face", false}})
        conn->execute("INSERT INTO identities (id, kind, x_priv, reg_id, created_at, retired_at) VALUES (?, ?, x'00', "
                      "1, 0, ?)",
                      {id, std::string(kind), retired ? sql::Value(std::int64_t(5)) : sql::Value()});
    std::vector<std::int64_t> marked, settled;
    RestoreHooks hooks;
    hooks.now = [] { return std::int64_t(777); };
    hooks.markRestored = [&](std::int64_t id, std::optional<std::int64_t>) -> QCoro::Task<> {
        marked.push_back(id);
        co_return;
    };
    hooks.settle = [&](std::int64_t id, std::int64_t) -> QCoro::Task<> {
        settled.push_back(id);
        if (id == 1) throw std::runtime_error("no prekeys");
        co_return;
    };
    for (auto [id, used] : {std::pair{"a", false}, std::pair{"b", true}})
        conn->execute("INSERT INTO invites (ident, id, kind, issued, expires, used_at, link) VALUES (4, ?, 'one_time', "
                      "0, 0, ?, x'00')",
                      {std::string(id), used ? sql::Value(std::int64_t(1)) : sql::Value()});
    EXPECT_TRUE(runTask(markRestoredIdentities(conn, 5, hooks)));
    EXPECT_EQ(marked, (std::vector<std::int64_t>{1, 4}));
    EXPECT_FALSE(runTask(afterRestore(conn, hooks)));  // identity 1 failed, the others still settled
    EXPECT_EQ(settled, (std::vector<std::int64_t>{0, 1, 4}));
    EXPECT_EQ(conn->scalar("SELECT retired_at FROM identities WHERE id = 2").asInt(), 777);
    EXPECT_EQ(conn->scalar("SELECT group_concat(id) FROM invites").asText(), "b");  // the used one stays
    db->close();
}

}  // namespace
}  // namespace zenfa
