// Routing arrivals and the sealed vault inbox: sealing through the real
// engine, trimming, opening oldest first and draining into the vault.
#include "vault_fixture.h"

#include "app/engine/vesk_engine.h"

namespace zenfa::test {
namespace {

using vault::RouteTo;
using vault::Unsealed;

class InboxTest : public VaultWorld {
protected:
    void hidePeer(const std::string& id, bool blocked = false) {
        vault::RouterCard c;
        c.id = id;
        c.blocked = blocked;
        awaitTask(router->store().putHidden(id, "peer", vault::peerCard(c), 1));
        awaitTask(router->load());
    }
    // Rows straight into the inbox, oldest first, without sealing.
    void fill(int n, std::optional<std::int64_t> part, std::size_t size = 10) {
        auto& db = liveConn();
        db.transaction([&] {
            for (int i = 0; i < n; ++i)
                db.execute("INSERT INTO vault_inbox (uid, part, sealed, at) VALUES (NULL, ?, ?, 0)",
                           {sql::Value(part), sql::Value(Bytes(size, 1))});
        });
    }
    MarkSeal& marks() { return static_cast<MarkSeal&>(*seal); }
};

TEST_F(InboxTest, RoutesFollowTheCardsTheVaultAndTheWaitingRows) {
    hidePeer("alice");
    awaitTask(router->store().putHidden("g1", "group", vault::groupCard({*vault::RouterCard::fromJson(Json{{"h", "m"}})}), 1));
    awaitTask(router->store().putHidden("gone", "gone", "{}", 1));
    awaitTask(router->load());
    const auto heldByVault = [](const std::string& id) { return id == "vaultonly"; };
    struct Case {
        std::string peer;
        std::optional<std::string> group;
        bool open;
        RouteTo want;
    } cases[] = {
        {"alice", std::nullopt, false, RouteTo::sealed},
        {"alice", std::nullopt, true, RouteTo::vault},
        {"m", std::nullopt, false, RouteTo::sealed},         // a member of a hidden group
        {"m", std::string("everyday"), false, RouteTo::everyday},
        {"anyone", std::string("g1"), true, RouteTo::vault},
        {"gone", std::nullopt, true, RouteTo::dropped},
        {"gone", std::string(""), false, RouteTo::dropped},  // an empty group counts as none
        {"vaultonly", std::nullopt, true, RouteTo::vault},
        {"vaultonly", std::nullopt, false, RouteTo::everyday},
        {"bob", std::nullopt, true, RouteTo::everyday},
    };
    for (const auto& c : cases)
        EXPECT_EQ(router->route(c.peer, c.group, heldByVault, c.open), c.want) << c.peer << " " << c.open;

    awaitTask(router->start("pub"));
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"alice", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, true), RouteTo::sealed);
    const auto batch = awaitTask(router->openOldest("priv", 0));
    ASSERT_EQ(batch.size(), 1u);
    awaitTask(router->store().inboxDelete(batch[0].first));
    EXPECT_TRUE(awaitTask(router->openOldest("priv", batch[0].first)).empty());
    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, true), RouteTo::vault);
}

TEST_F(InboxTest, SealedRowsOpenWithTheVaultsKeyAndShowNothingInTheClear) {
    seal = std::make_shared<vault::EngineSeal>();
    closeAll();
    openAll();
    const auto [priv, pub] = VeskEngine::instance().vaultKeys();
    awaitTask(router->start(pub));
    Unsealed record{"alice", "vesk/1:{\"m\":\"secret words\"}", true, 1234};
    record.reached = std::make_pair(5, 9);
    record.wrappedAt = 77;
    record.fromDevice = true;
    ASSERT_TRUE(awaitTask(router->seal(record, std::string("uid-visible"), 3)));
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"bob", "", false, 99}, std::string("uid-2"), std::nullopt)));

    EXPECT_TRUE(awaitTask(router->sealedHas("uid-visible", 3)));
    EXPECT_FALSE(awaitTask(router->sealedHas("uid-visible", std::nullopt)));
    EXPECT_EQ(awaitTask(router->sealedParts("uid-visible")), 1);
    // The row keeps neither the uid nor the time where the everyday side can read them.
    for (const auto& row : liveConn().query("SELECT uid, at, sealed FROM vault_inbox")) {
        EXPECT_EQ(row.text("uid").find("uid"), std::string::npos);
        EXPECT_EQ(row.integer("at"), 0);
        EXPECT_EQ(asText(row.bytes("sealed")).find("secret"), std::string::npos);
    }
    const auto opened = awaitTask(router->openOldest(priv, 0));
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_TRUE(opened[0].second);
    EXPECT_EQ(*opened[0].second, record);  // oldest first
    EXPECT_EQ(opened[1].second->from, "bob");
    EXPECT_TRUE(awaitTask(router->openOldest(pub, 0))[0].second == std::nullopt);  // the wrong key opens nothing
}

TEST_F(InboxTest, PartsFollowNotesAndKeptRows) {
    awaitTask(router->start("pub"));
    Unsealed note{"a", ""};
    note.blockedUid = "u1";
    ASSERT_TRUE(awaitTask(router->seal(note, std::string("u1"), 4)));
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"a", "w"}, std::string("u2"), 4, true)));
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"a", "w"}, std::string("u3"), 4)));
    EXPECT_TRUE(awaitTask(router->sealedHas("u1", -1)));
    EXPECT_TRUE(awaitTask(router->sealedHas("u2", -2)));
    EXPECT_TRUE(awaitTask(router->sealedHas("u3", 4)));
    marks().refuse = true;
    EXPECT_FALSE(awaitTask(router->seal(Unsealed{"a", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 3);
}

TEST_F(InboxTest, TrimmingDropsNotesFirstThenTheOldestAndKeepsTheNewestGroupEnds) {
    awaitTask(router->start("pub"));
    const auto ids = [&](const std::string& where) {
        std::vector<std::int64_t> out;
        for (const auto& row : liveConn().query("SELECT id FROM vault_inbox WHERE " + where + " ORDER BY id"))
            out.push_back(row.integer("id"));
        return out;
    };
    // 5,000 rows and one more: the oldest goes.
    fill(5000, std::nullopt);
    const auto first = ids("1").front();
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"a", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 5000);
    EXPECT_EQ(ids("1").front(), first + 1);

    // 2,001 notes in a small inbox: the oldest note goes.
    liveConn().execute("DELETE FROM vault_inbox");
    fill(2000, -1);
    const auto firstNote = ids("part = -1").front();
    Unsealed note{"a", ""};
    note.blockedUid = "u";
    ASSERT_TRUE(awaitTask(router->seal(note, std::string("u"), std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_inbox", "part = -1"), 2000);
    EXPECT_EQ(ids("part = -1").front(), firstNote + 1);

    // 501 group ends among 4,600 ordinary rows: 101 go, the oldest ordinary
    // rows and the oldest group end, never one of the newest 500 ends.
    liveConn().execute("DELETE FROM vault_inbox");
    fill(1, -2);
    fill(2300, std::nullopt);
    fill(500, -2);
    fill(2299, std::nullopt);
    const auto ends = ids("part = -2");
    const auto ordinary = ids("part IS NULL");
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"a", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 5000);
    EXPECT_EQ(ids("part = -2"), std::vector<std::int64_t>(ends.begin() + 1, ends.end()));
    EXPECT_EQ(ids("part IS NULL").front(), ordinary[100]);
}

TEST_F(InboxTest, ARowTooLargeOnItsOwnIsNotKept) {
    awaitTask(router->start("pub"));
    marks().padding = std::string(vault::VaultRouter::kMaxBytes, 'p');
    EXPECT_FALSE(awaitTask(router->seal(Unsealed{"a", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 0);
}

TEST_F(InboxTest, OpeningFailsWholeWhenTheCountDiffersAndReadsBadRecordsAsNone) {
    awaitTask(router->start("pub"));
    ASSERT_TRUE(awaitTask(router->seal(Unsealed{"a", "w"}, std::nullopt, std::nullopt)));
    marks().dropOne = true;
    EXPECT_THROW(awaitTask(router->openOldest("priv", 0)), vault::VaultStateError);
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 1);

    const auto read = [](const std::string& json) { return vault::readUnsealed(toBase64(asBytes(json))); };
    EXPECT_FALSE(read(R"({"f":"a","w":""})"));
    EXPECT_FALSE(read(R"({"f":"a","w":1,"at":1})"));
    EXPECT_FALSE(vault::readUnsealed(std::string("%%%")));
    auto r = read(R"({"f":"a","w":"","at":1,"rl":9,"rh":5,"rc":"u","rs":1,"rf":"x"})");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->reached);
    EXPECT_FALSE(r->resendSince);
    EXPECT_TRUE(r->resend);
    EXPECT_EQ(r->receiptUid, "u");
}

class SealedArrivalsTest : public InboxTest {
protected:
    void SetUp() override {
        awaitTask(router->start("pub"));
        vault::VaultWorkHooks hooks;
        hooks.liveDb = [this] { return live.get(); };
        hooks.sessionVault = [this] { return vaultOpen ? vaultDb.get() : nullptr; };
        hooks.sendReceipt = [this](std::string peer, std::string uid) -> QCoro::Task<void> {
            receipts.push_back(peer + ":" + uid);
            co_return;
        };
        hooks.applySealed = [this](VeskDb&, Unsealed entry) -> QCoro::Task<vault::Applied> {
            applied.push_back(entry.wire);
            co_return entry.wire == "keep" ? vault::Applied::keep : vault::Applied::done;
        };
        work = std::make_unique<vault::AppStateVault>(*router, hooks);
        vaultOpen = false;
    }
    void arrive(const std::string& from, wire::UnwrappedMessage m, const std::string& wire = "w") {
        awaitTask(work->sealArrival(from, std::move(m), wire, false, false, std::nullopt, std::nullopt));
    }
    std::vector<std::string> receipts, applied;
};

TEST_F(SealedArrivalsTest, ASlicedMessageIsAcknowledgedOnceEverySliceIsIn) {
    hidePeer("alice");
    wire::UnwrappedMessage slice;
    slice.msgUid = "u1";
    slice.mediaId = "media";
    slice.chunkTotal = 2;
    slice.chunkIndex = 0;
    arrive("alice", slice);
    EXPECT_TRUE(receipts.empty());
    slice.chunkIndex = 1;
    arrive("alice", slice);
    EXPECT_EQ(receipts, std::vector<std::string>{"alice:u1"});
    arrive("alice", slice);  // a later slice again: nothing
    slice.chunkIndex = 0;
    arrive("alice", slice);  // the first slice again: the receipt again
    EXPECT_EQ(receipts.size(), 2u);
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 2);

    wire::UnwrappedMessage noUid;
    arrive("alice", noUid);
    arrive("alice", noUid);
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 4);
}

TEST_F(SealedArrivalsTest, ABlockedHiddenChatLeavesOneNotePerUidAndNoReceipt) {
    hidePeer("blocked", true);
    wire::UnwrappedMessage m;
    m.msgUid = "u1";
    m.text = "hi";
    arrive("blocked", m);
    arrive("blocked", m);
    wire::UnwrappedMessage reaction = m;
    reaction.reaction = wire::ReactionFrame{};
    arrive("blocked", reaction);
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 1);
    EXPECT_EQ(count(liveConn(), "vault_inbox", "part = -1"), 1);
    EXPECT_TRUE(receipts.empty());
}

TEST_F(SealedArrivalsTest, ArrivalsWhileShutAreDrainedOldestFirstWhenTheVaultOpens) {
    hidePeer("alice");
    awaitTask(vault::storeOver(*vaultDb)->putMeta("priv", "priv"));
    for (const char* w : {"one", "keep", "three"}) {
        wire::UnwrappedMessage m;
        arrive("alice", m, w);
    }
    awaitTask(work->unseal());  // shut: nothing happens
    EXPECT_TRUE(applied.empty());

    vaultOpen = true;
    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, true), RouteTo::sealed);  // older rows wait
    awaitTask(work->unseal());
    EXPECT_EQ(applied, (std::vector<std::string>{"one", "keep", "three"}));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 1);  // the kept one, passed by the cursor
    EXPECT_FALSE(work->draining());
}

}  // namespace
}  // namespace zenfa::test
