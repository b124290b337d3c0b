// The vault router: cards, loading, rewriting, the read-only questions,
// marks, forgetting and retiring, over a real everyday database.
#include "vault_fixture.h"

#include "core/runtime/clock.h"

namespace zenfa::test {
namespace {

using vault::RouteTo;
using vault::RouterCard;

constexpr std::int64_t kDay = 86'400'000;
const std::string kIdent = "05" + std::string(64, 'a');
const std::string kDevKey = "05" + std::string(64, 'b');

class RouterTest : public VaultWorld {
protected:
    void put(const std::string& id, const std::string& kind, const std::string& card, std::int64_t at = 7) {
        awaitTask(router->store().putHidden(id, kind, card, at));
    }
    void load() { awaitTask(router->load()); }
    std::string cardText(const std::string& id) {
        return liveConn().scalar("SELECT card FROM hidden_chats WHERE chat_id = ?", {id}).asText();
    }
    std::int64_t atOf(const std::string& id) {
        return liveConn().scalar("SELECT at FROM hidden_chats WHERE chat_id = ?", {id}).asInt();
    }
    static std::string peer(const std::string& id, const std::string& xpub = "", bool blocked = false,
                            std::optional<std::int64_t> from = std::nullopt) {
        RouterCard c;
        c.id = id;
        c.xpub = xpub;
        c.blocked = blocked;
        c.blockFrom = from;
        return vault::peerCard(c);
    }
};

TEST(RouterCards, ReadWhatTheyWriteAndRefuseWhatIsMalformed) {
    RouterCard c;
    c.id = "p";
    c.onion = "o";
    c.xpub = "x";
    c.blocked = true;
    c.blockFrom = 1;
    c.verifiedKey = "ab";
    c.vkStated = true;
    c.shots = wire::ShotsWord{true, 1'700'000'000'000};
    c.devices = vault::HiddenDevices{kIdent, 2, {{3, 1, kDevKey, std::string(64, 'c'), true}}, true};
    const Json written = parseJson(vault::peerCard(c)).value();
    EXPECT_EQ(written["bs"], kDay);  // rounded up to a whole day
    auto back = RouterCard::fromJson(written);
    ASSERT_TRUE(back);
    c.blockFrom = kDay;
    EXPECT_EQ(*back, c);

    EXPECT_FALSE(RouterCard::fromJson(Json::array()));
    EXPECT_FALSE(RouterCard::fromJson(Json{{"h", ""}}));
    EXPECT_TRUE(RouterCard::fromJson(Json{{"h", ""}}, std::string("row-id")));
    auto unblocked = RouterCard::fromJson(Json{{"h", "p"}, {"bs", 5}, {"vk", "AB"}});
    EXPECT_FALSE(unblocked->blockFrom);
    EXPECT_EQ(unblocked->verifiedKey, "ab");
    auto old = RouterCard::fromJson(Json{{"h", "p"}});
    EXPECT_FALSE(old->vkStated);
    EXPECT_TRUE(RouterCard::fromJson(Json{{"h", "p"}, {"vk", ""}})->vkStated);
}

TEST(RouterCards, DevicesNeedAWellFormedKeyAndAValidEntryOrTheCapability) {
    const auto devices = [](Json k, Json p, bool r) {
        Json o{{"k", k}, {"i", 1}, {"p", p}};
        if (r) o["r"] = 1;
        return vault::HiddenDevices::fromJson(o);
    };
    const Json good = Json::array({Json::array({2, 1, kDevKey, "", 1})});
    EXPECT_TRUE(devices(kIdent, good, false));
    EXPECT_FALSE(devices("05" + std::string(64, 'A'), good, true));
    const Json outOfRange = Json::array({Json::array({0, 1, kDevKey, "", 1}), Json::array({128, 1, kDevKey, "", 0})});
    EXPECT_FALSE(devices(kIdent, outOfRange, false));
    auto onlyCapability = devices(kIdent, outOfRange, true);
    ASSERT_TRUE(onlyCapability);
    EXPECT_TRUE(onlyCapability->entries.empty());
    auto seeded = devices(kIdent, Json::array({Json::array({2, 1, kDevKey, std::string(64, 'd'), 0}),
                                               Json::array({3, 1, kDevKey, "short", 0})}),
                          false);
    ASSERT_EQ(seeded->entries.size(), 1u);
    EXPECT_EQ(seeded->entries[0].seed, std::string(64, 'd'));
    EXPECT_FALSE(seeded->entries[0].opener);
}

TEST_F(RouterTest, LoadingReadsEveryKindOfRow) {
    load();
    EXPECT_TRUE(router->ids().empty());
    EXPECT_FALSE(router->publicKey());
    EXPECT_FALSE(router->sealedWaiting());

    put("alice", "peer", R"({"h":"","x":"xa"})");
    put("g1", "group", vault::groupCard({*RouterCard::fromJson(Json{{"h", "m1"}, {"x", "first"}})}));
    put("g2", "group", vault::groupCard({*RouterCard::fromJson(Json{{"h", "m1"}, {"x", "second"}})}));
    put("old", "gone", "{}");
    put("oldgroup", "gone", R"({"g":1})");
    put("key:abc", "key", R"({"g":1})");
    put("tomb:t1", "tomb", "{}");
    put("weird", "other", "{}");
    put("broken", "peer", "not json");
    awaitTask(router->store().inboxAdd(std::nullopt, std::nullopt, Bytes{1}, 0));
    load();
    EXPECT_TRUE(router->knowsPeer("alice"));  // its empty "h" gives way to the row's id
    EXPECT_EQ(router->cardOf("broken")->xpub, "");  // bad text reads as an empty card, never fails the load
    EXPECT_EQ(router->cardOf("m1")->xpub, "first");
    EXPECT_EQ(router->ids(), (std::set<std::string>{"alice", "broken", "m1", "old"}));
    EXPECT_EQ(router->route("x", std::string("oldgroup"), nullptr, true), RouteTo::dropped);
    EXPECT_TRUE(router->keyBlockedUnseen("ABC ", true));
    EXPECT_TRUE(router->tombedLive("t1"));
    EXPECT_TRUE(router->sealedWaiting());
    EXPECT_TRUE(router->marksUnread());  // alice's card predates "vk"
}

TEST_F(RouterTest, RecardKeepsWhatIsUnchangedAndLiftsAForgottenContactCardedAgain) {
    put("alice", "peer", peer("alice"), 7);
    put("bob", "peer", peer("bob"), 7);
    put("m1", "gone", "{}");
    put("g9", "gone", R"({"g":1})");
    put("moving", "peer", vault::hidingCard(peer("moving"), {"media/a"}), 7);
    load();
    ASSERT_EQ(router->pending().size(), 1u);
    EXPECT_TRUE(router->pending()[0].hiding);

    const std::string group = vault::groupCard({*RouterCard::fromJson(Json{{"h", "m1"}}),
                                                *RouterCard::fromJson(Json{{"h", "g9"}})});
    awaitTask(router->recard({{"alice", {"peer", peer("alice")}},
                              {"bob", {"group", group}},
                              {"moving", {"peer", peer("moving", "new")}}}));
    EXPECT_EQ(atOf("alice"), 7);
    EXPECT_NE(atOf("bob"), 7);  // its kind changed
    EXPECT_EQ(count(liveConn(), "hidden_chats", "chat_id = 'm1'"), 0);
    EXPECT_EQ(count(liveConn(), "hidden_chats", "chat_id = 'g9'"), 1);
    EXPECT_NE(cardText("moving").find("\"mv\""), std::string::npos);  // a running move is left alone

    awaitTask(router->flag("moving"));
    EXPECT_TRUE(router->pending().empty());
    awaitTask(router->flag("moving", std::string("bk"), {"media/b"}));
    ASSERT_EQ(router->pending().size(), 1u);
    EXPECT_FALSE(router->pending()[0].hiding);
    EXPECT_EQ(router->pending()[0].files, std::vector<std::string>{"media/b"});
}

TEST_F(RouterTest, ListeningLeavesOutCardsBlockedLongAgo) {
    const std::int64_t now = Clock::current().nowMs();
    put("recent", "peer", peer("recent", "k1", true, now - 14 * kDay));
    put("long", "peer", peer("long", "k2", true, now - 16 * kDay));
    put("open", "peer", peer("open", "k3", true));
    put("none", "peer", peer("none", ""));
    load();
    const auto keys = router->listenFor();
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys.count("k1") && keys.count("k3"));
    EXPECT_TRUE(router->hidesKey("k2"));
    EXPECT_FALSE(router->hidesKey(""));
}

TEST_F(RouterTest, KeyMarksAreTrimmedAndKeptMarksOutliveTheVaultsList) {
    awaitTask(router->markKey("  AbC\n", true));
    EXPECT_EQ(count(liveConn(), "hidden_chats", "chat_id = 'key:abc'"), 1);
    EXPECT_TRUE(router->keyBlocked(" ABC"));
    EXPECT_FALSE(router->keyBlockedUnseen("abc", true));
    EXPECT_TRUE(router->keyBlockedUnseen("abc", false));

    put("key:kept", "key", R"({"g":1})");
    put("tomb:t", "tomb", "{}");
    load();
    awaitTask(router->markKey("kept", false));
    EXPECT_TRUE(router->keyBlocked("kept"));
    awaitTask(router->remark({}, {}));
    EXPECT_FALSE(router->keyBlocked("abc"));
    EXPECT_FALSE(router->tombed("t"));
    EXPECT_TRUE(router->keyBlockedUnseen("kept", true));
    awaitTask(router->remark({"KEPT"}, {"t2"}));
    EXPECT_FALSE(router->keyBlockedUnseen("kept", true));  // live again
    EXPECT_TRUE(router->tombedLive("t2"));
}

TEST_F(RouterTest, QueuesListEachEntryOnceAndSkipMalformedItems) {
    awaitTask(router->queueTombGone("p"));
    awaitTask(router->queueTombGone("p"));
    EXPECT_EQ(awaitTask(router->tombsGone()), std::vector<std::string>{"p"});
    awaitTask(router->queueSeatGone("p", "k"));
    awaitTask(router->queueSeatGone("p", "k"));
    awaitTask(router->queueSeatGone("p", "k2"));
    EXPECT_EQ(awaitTask(router->seatsGone()).size(), 2u);
    awaitTask(router->store().putMeta("seats_gone", R"([["a","b"],["c"],5])"));
    EXPECT_EQ(awaitTask(router->seatsGone()), (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
    awaitTask(router->store().putMeta("tombs_gone", "{}"));
    EXPECT_TRUE(awaitTask(router->tombsGone()).empty());
}

TEST_F(RouterTest, ForgettingDropsEverythingTheVaultHidAndKeepsItsBlocks) {
    awaitTask(router->start("pub"));
    put("alice", "peer", peer("alice", "xa"));
    put("g1", "group", vault::groupCard({*RouterCard::fromJson(Json{{"h", "m1"}})}));
    put("key:k", "key", "{}");
    put("tomb:t", "tomb", "{}");
    load();
    ASSERT_TRUE(awaitTask(router->seal(vault::Unsealed{"alice", "w"}, std::string("u"), std::nullopt)));
    awaitTask(router->queueSeatGone("p", "k"));
    awaitTask(router->forget());

    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, false), RouteTo::dropped);
    EXPECT_EQ(router->route("stranger", std::string("g1"), nullptr, false), RouteTo::dropped);
    EXPECT_EQ(router->route("m1", std::nullopt, nullptr, false), RouteTo::dropped);
    EXPECT_TRUE(router->keyBlockedUnseen("k", true));
    EXPECT_FALSE(router->tombed("t"));
    EXPECT_EQ(count(liveConn(), "vault_inbox"), 0);
    EXPECT_FALSE(router->publicKey());
    EXPECT_FALSE(router->sealedWaiting());
    EXPECT_TRUE(awaitTask(router->seatsGone()).empty());
    EXPECT_FALSE(awaitTask(router->seal(vault::Unsealed{"x", "w"}, std::nullopt, std::nullopt)));
    EXPECT_EQ(count(liveConn(), "vault_meta"), 0);
}

TEST_F(RouterTest, RetiringKeepsTheCardsButNothingCanBeSealed) {
    awaitTask(router->start("pub"));
    put("alice", "peer", peer("alice"));
    put("key:live", "key", "{}");
    put("key:kept", "key", R"({"g":1})");
    load();
    awaitTask(router->retire());
    EXPECT_EQ(router->route("alice", std::nullopt, nullptr, false), RouteTo::sealed);
    EXPECT_FALSE(awaitTask(router->seal(vault::Unsealed{"alice", "w"}, std::nullopt, std::nullopt)));
    EXPECT_FALSE(router->keyBlocked("live"));
    EXPECT_TRUE(router->keyBlocked("kept"));
}

}  // namespace
}  // namespace zenfa::test
