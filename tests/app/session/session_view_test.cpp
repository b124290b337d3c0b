// The data view over real databases: which database each chat and message
// goes to, the lists merged from both, and what the own devices are told.
#include <set>
#include <string>
#include <vector>

#include "app/session/session.h"
#include "session_fixture.h"

namespace zenfa::test {
namespace {

std::vector<std::string> idsOf(const RowList& rows, const std::string& column) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(rowTextOr(r, column));
    return out;
}

RowMap at(std::optional<std::int64_t> written, std::optional<std::int64_t> sent, const std::string& id) {
    RowMap r{{"id", id}};
    if (written) r["written_at"] = *written;
    if (sent) r["sent_at"] = *sent;
    return r;
}

TEST(MergeRows, TiesGoToTheFirstListAndMissingTimesFallBack) {
    const RowList live{at(30, {}, "l30"), at({}, 20, "l-sent20"), at({}, {}, "l-none")};
    const RowList vault{at(30, {}, "v30"), at(25, {}, "v25"), at(10, {}, "v10")};
    EXPECT_EQ(idsOf(mergeRows(live, vault, "written_at"), "id"),
              (std::vector<std::string>{"l30", "v30", "v25", "l-sent20", "v10", "l-none"}));
    EXPECT_EQ(idsOf(mergeRows(live, vault, "written_at", 3), "id"), (std::vector<std::string>{"l30", "v30", "v25"}));
    // Oldest first, still live on a tie.
    const RowList a{at(1, {}, "a1"), at(5, {}, "a5")}, b{at(1, {}, "b1"), at(3, {}, "b3")};
    EXPECT_EQ(idsOf(mergeRows(a, b, "written_at", std::nullopt, false), "id"),
              (std::vector<std::string>{"a1", "b1", "b3", "a5"}));
}

class SessionView : public SessionFixture {};

TEST_F(SessionView, VaultRoutingFollowsWhatTheVaultHolds) {
    addContact(*vault, "held");
    addContact(*vault, "asks-known", 0);
    addContact(*live, "asks-known", 1);
    addContact(*vault, "asks-new", 0);
    addContact(*vault, "dev:m1");
    addGroup(*vault, "vg");
    addGroup(*live, "lg");
    addMessage(*vault, "held", "u-vault", "lg");
    const auto view = vaultView();

    struct Case {
        std::string chat;
        bool inVault;
    };
    for (const Case& c : std::vector<Case>{{"held", true},
                                           {"asks-known", false},
                                           {"asks-new", true},
                                           {"dev:m1", false},
                                           {"vg", true},
                                           {"lg", false},
                                           {"stranger", false}}) {
        EXPECT_EQ(&view->ofChat(c.chat) == vault.get(), c.inVault) << c.chat;
        EXPECT_EQ(view->isHidden(c.chat), c.inVault) << c.chat;
    }
    EXPECT_EQ(&view->ofEither(std::string("held"), std::string()), vault.get());
    EXPECT_EQ(&view->ofEither(std::string("stranger"), std::string("vg")), vault.get());
    // A uid the vault holds wins over a hint of the live side.
    EXPECT_EQ(run(view->ofUid("u-vault", std::string("lg"))), vault.get());
    EXPECT_EQ(run(view->ofUid("u-none", std::nullopt, std::string("held"))), vault.get());
    EXPECT_EQ(run(view->ofUid("u-none")), live.get());
    EXPECT_EQ(view->chatKey("held"), VeskContainer::everydayVault.id() + "|held");

    const Session plain(live);
    EXPECT_EQ(run(plain.ofUid("u-vault")), live.get());
    EXPECT_FALSE(plain.isHidden("held"));
}

TEST_F(SessionView, WithoutAVaultEveryListIsTheLiveOne) {
    for (int i = 0; i < 3; ++i) addContact(*live, "c" + std::to_string(i), 1, 100 + i);
    addContact(*live, "r", 0);
    addMessage(*live, "c0", "u0", std::nullopt, 50, true);
    addMessage(*live, "c1", "u1", std::nullopt, 60, true);
    const Session plain(live);
    EXPECT_EQ(run(plain.contacts()), run(live->contacts()));
    EXPECT_EQ(run(plain.savedMessages()), run(live->savedMessages()));
    EXPECT_EQ(run(plain.pendingRequestCount()), run(live->pendingRequestCount()));
    EXPECT_EQ(run(plain.lastMessages()), run(live->lastMessages()));
}

TEST_F(SessionView, ListsMergeNewestFirstAndEachChatComesFromItsHolder) {
    addContact(*live, "a", 1, 300);
    addContact(*live, "tie-live", 1, 200);
    addContact(*vault, "tie-vault", 1, 200);
    addContact(*vault, "b", 1, 250);
    addContact(*live, "b", 1, 400);  // a stale live row of a chat the vault holds
    addGroup(*live, "lg", 10);
    addGroup(*vault, "vg", 20);
    const auto view = vaultView();

    EXPECT_EQ(idsOf(run(view->contacts()), "vesk_id"), (std::vector<std::string>{"a", "b", "tie-live", "tie-vault"}));
    EXPECT_EQ(idsOf(run(view->loadGroups()), "group_id"), (std::vector<std::string>{"vg", "lg"}));

    addMessage(*live, "a", "la", std::nullopt, 10);
    addMessage(*live, "b", "lb-stale", std::nullopt, 99);
    addMessage(*vault, "b", "vb", std::nullopt, 20);
    const auto last = run(view->lastMessages());
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(rowTextOr(last.at("b"), "plaintext"), "text vb");
    EXPECT_EQ(rowTextOr(last.at("a"), "plaintext"), "text la");
}

TEST_F(SessionView, SavedMessagesAreCappedAcrossBothDatabases) {
    addContact(*vault, "v");
    auto& l = conn(*live);
    auto& v = conn(*vault);
    l.execute("BEGIN");
    v.execute("BEGIN");
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        for (auto* c : {&l, &v})
            c->execute("INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, saved) "
                       "VALUES (?, 'in', 'x', ?, ?, ?, 1)",
                       {c == &l ? std::string("l") : std::string("v"), 1000 + 2 * i + (c == &v ? 1 : 0),
                        1000 + 2 * i + (c == &v ? 1 : 0), (c == &l ? "l" : "v") + n});
    }
    l.execute("COMMIT");
    v.execute("COMMIT");
    const auto view = vaultView();
    const RowList saved = run(view->savedMessages());
    ASSERT_EQ(saved.size(), 500u);
    for (std::size_t i = 1; i < saved.size(); ++i)
        EXPECT_GE(rowInt(saved[i - 1], "written_at"), rowInt(saved[i], "written_at"));
    EXPECT_EQ(rowTextOr(saved.front(), "msg_uid"), "v399");
}

TEST_F(SessionView, BlockedKeysVouchesAndIdsCombine) {
    exec(*live, "INSERT INTO blocked_keys (x, at) VALUES ('k', 10), ('only-live', 5)");
    exec(*vault, "INSERT INTO blocked_keys (x, at) VALUES ('k', 20)");
    addContact(*live, "p");
    for (auto* db : {live.get(), vault.get()}) {
        addContact(*db, "voucher");
        addContact(*db, "other");
    }
    run(live->addVouch("p", "voucher", std::string("later"), 50));
    run(vault->addVouch("p", "voucher", std::string("earlier"), 40));
    run(vault->addVouch("p", "other", std::string("o"), 60));
    const auto view = vaultView();

    const auto keys = run(view->blockedKeys());
    EXPECT_EQ(keys, (std::vector<BlockedKey>{{20, "k"}, {5, "only-live"}}));
    EXPECT_TRUE(run(view->keyBlocked("only-live")));

    const RowList vouches = run(view->vouchesFor("p"));
    ASSERT_EQ(vouches.size(), 2u);
    EXPECT_EQ(rowTextOr(vouches[0], "voucher_id"), "voucher");
    EXPECT_EQ(rowIntOr(vouches[0], "created_at"), 40);
    EXPECT_EQ(rowTextOr(vouches[1], "voucher_id"), "other");
}

TEST_F(SessionView, DraftsComeFromTheHolderOfEachChatNewestFirst) {
    addContact(*vault, "v");
    addGroup(*vault, "vg");
    run(live->putDraft("l", Draft{"live", {}, 10, {}}, false));
    run(live->putDraft("v", Draft{"stale", {}, 99, {}}, false));
    run(vault->putDraft("v", Draft{"hidden", {}, 20, {}}, false));
    run(vault->putDraft("vg", Draft{"group", {}, 5, {}}, true));
    const auto view = vaultView();
    std::vector<std::string> bodies;
    for (const auto& d : run(view->drafts())) bodies.push_back(d.draft.body);
    EXPECT_EQ(bodies, (std::vector<std::string>{"hidden", "live", "group"}));
}

TEST_F(SessionView, BlockingAVaultPeerWritesTheVaultAndDropsWhatTheLiveSideQueued) {
    addContact(*vault, "p");
    addContact(*live, "p");
    run(live->queueFrame("u1", "reaction", "p", "x"));
    const auto view = vaultView();
    run(view->setBlocked("p", true));
    EXPECT_TRUE(run(vault->isBlocked("p")));
    EXPECT_FALSE(run(live->isBlocked("p")));
    EXPECT_EQ(count(*live, "frames_out", "peer_id = 'p'"), 0);
    EXPECT_EQ(run(view->blockedIds()), (std::set<std::string>{"p"}));
}

struct Told {
    std::string op;
    OwnChat chat;
    Json fields;
};

class SessionTells : public SessionFixture {
protected:
    SessionTells() {
        sessionHooks().ownNote = [this](const std::string& op, const OwnChat& chat, const Json& fields) {
            told.push_back({op, chat, fields});
        };
    }
    std::vector<Told> told;
};

TEST_F(SessionTells, OnlyEverydayWritesAreTold) {
    addContact(*live, "l");
    addContact(*vault, "v");
    addGroup(*live, "g");
    addMessage(*live, "l", "ul");
    addMessage(*live, "l", "ug", std::string("g"));
    const auto view = vaultView();

    run(view->clearUnread("l"));
    run(view->clearUnread("v"));
    run(view->deleteMessage("ug"));
    run(view->clearGroupConversation("g"));
    EXPECT_TRUE(run(view->lightReadBurns("l", {"ul"})).empty());  // nothing to light, nothing told

    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].op, "read");
    EXPECT_EQ(told[0].chat, (OwnChat{false, "l"}));
    EXPECT_EQ(told[0].fields["t"], clock.nowMs());
    EXPECT_EQ(told[1].op, "del");
    EXPECT_EQ(told[1].chat, (OwnChat{true, "g"}));
    EXPECT_EQ(told[1].fields["u"], Json::array({"ug"}));
    EXPECT_EQ(told[2].op, "clear");
    EXPECT_EQ(told[2].chat, (OwnChat{true, "g"}));
    EXPECT_EQ(count(*live, "messages", "msg_uid = 'ug'"), 0);

    told.clear();
    addContact(*decoy, "d");
    const Session inDecoy(decoy);
    run(inDecoy.clearUnread("d"));
    EXPECT_TRUE(told.empty());
}

TEST_F(SessionTells, LitBurnsAreToldWithTheirTimes) {
    addContact(*live, "l");
    exec(*live,
         "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, burn_secs) "
         "VALUES ('l', 'in', 'x', 100, 100, 'b1', 30)");
    const Session plain(live);
    const auto lit = run(plain.lightReadBurns("l", {"b1"}));
    ASSERT_EQ(lit.size(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].op, "lit");
    EXPECT_EQ(told[0].fields["b"]["b1"], lit.at("b1"));
}

// ---- Operations write the database that holds the chat ----

class SessionOps : public SessionFixture {};

TEST_F(SessionOps, MessageOperationsRouteByPeerOrByUid) {
    addContact(*vault, "v");
    addContact(*live, "l");
    const auto view = vaultView();

    SaveMessage m;
    m.peerId = "v";
    m.direction = "out";
    m.text = "hi";
    m.uid = "m-v";
    m.groupId = "must-be-dropped";
    run(view->saveMessage(m));
    EXPECT_EQ(count(*vault, "messages", "msg_uid = 'm-v' AND group_id IS NULL"), 1);
    EXPECT_EQ(count(*live, "messages"), 0);

    run(view->editMessage("m-v", "edited"));
    run(view->setSaved("m-v", true));
    EXPECT_EQ(count(*vault, "messages", "plaintext = 'edited' AND saved = 1"), 1);
    run(view->addReaction("m-v", "+"));
    EXPECT_EQ(run(view->loadReactionsFor({"m-v"})).at("m-v").size(), 1u);

    // Side frames follow the uid, except the take-back, which follows the peer.
    run(view->queueReaction("m-v", "l", "+"));
    run(view->queueUnsend("m-v", "l"));
    EXPECT_EQ(count(*vault, "frames_out", "kind = 'reaction'"), 1);
    EXPECT_EQ(count(*live, "frames_out", "kind = 'unsend' AND peer_id = 'l'"), 1);
    EXPECT_EQ(count(*live, "frames_out", "kind = 'reaction'"), 0);

    EXPECT_EQ(run(view->messagesFor("v")).size(), 1u);
    EXPECT_TRUE(run(view->messagesFor("l")).empty());
    run(view->deleteMessage("m-v"));
    EXPECT_EQ(count(*vault, "messages"), 0);
}

TEST_F(SessionOps, ASaveMeantForAnotherContainerIsRefused) {
    addContact(*live, "l");
    addGroup(*live, "g");
    const Session everyday(live);
    SaveInChat file;
    file.row.peerId = "l";
    file.row.fileName = std::string("a.pdf");
    file.row.uid = std::string("f1");
    file.homeKey = everyday.chatKey("l");

    addContact(*decoy, "l");
    addGroup(*decoy, "g");
    const Session inDecoy(decoy);
    EXPECT_FALSE(run(inDecoy.saveInChat(file)));
    SaveInGroup text;
    text.groupId = "g";
    text.text = "t";
    EXPECT_FALSE(run(inDecoy.saveInGroup(text, everyday.chatKey("g"))));
    EXPECT_EQ(count(*decoy, "messages"), 0);

    EXPECT_TRUE(run(everyday.saveInChat(file)));
    EXPECT_TRUE(run(inDecoy.saveInGroup(text)));  // no home key: no check
    EXPECT_EQ(count(*live, "messages"), 1);
    EXPECT_EQ(count(*decoy, "messages"), 1);
}

TEST_F(SessionOps, ContactOperationsTouchOnlyTheHoldingDatabase) {
    addContact(*vault, "v");
    addContact(*live, "v", 0);  // the live side knows the peer as well
    const auto view = vaultView();
    run(view->setNickname("v", std::string("Vee")));
    run(view->setMuted("v", true));
    EXPECT_EQ(count(*vault, "contacts", "nickname = 'Vee' AND muted = 1"), 1);
    EXPECT_EQ(count(*live, "contacts", "nickname IS NULL AND muted = 0"), 1);

    // A held item of the vault is not forgotten through a live peer.
    run(vault->holdCipher("v", "cipher"));
    const auto held = run(vault->heldOf("v"));
    ASSERT_EQ(held.size(), 1u);
    run(view->forgetHeld("stranger", held[0].id));
    EXPECT_EQ(run(view->heldOf("v")).size(), 1u);
    run(view->forgetHeld("v", held[0].id));
    EXPECT_TRUE(run(view->heldOf("v")).empty());
}

TEST_F(SessionOps, TheScamShieldRowShowsOnlyWhileTheShieldIsOn) {
    addContact(*live, "p");
    run(live->setShield("p", Json("headline"), Json::array({"line"})));
    bool on = false;
    sessionHooks().scamShieldOn = [&on](const VeskContainer&) -> QCoro::Task<bool> { co_return on; };
    const Session plain(live);
    EXPECT_FALSE(run(plain.shownShieldFor("p")).has_value());
    on = true;
    EXPECT_TRUE(run(plain.shownShieldFor("p")).has_value());
}

TEST_F(SessionOps, GroupsPollsAndWallpapersGoWhereTheyBelong) {
    addGroup(*vault, "vg");
    addGroup(*live, "lg");
    addContact(*vault, "v");
    exec(*vault,
         "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid, group_id, poll) "
         "VALUES ('me', 'out', 'q', 1, 1, 'poll1', 'vg', '{\"o\":[\"a\",\"b\"]}')");
    const auto view = vaultView();

    run(view->createGroup("new", "New", {"a", "b"}, "me"));
    EXPECT_EQ(count(*live, "groups", "group_id = 'new' AND is_admin = 1"), 1);
    EXPECT_EQ(count(*vault, "groups", "group_id = 'new'"), 0);

    EXPECT_TRUE(run(view->putPollVote("poll1", "m1", std::string("lg"), {1}, 1)));
    EXPECT_EQ(count(*vault, "poll_votes", "poll_uid = 'poll1'"), 1);
    EXPECT_EQ(count(*live, "poll_votes"), 0);

    const Bytes photo{1, 2, 3};
    run(view->setChatPhoto("v", photo));
    EXPECT_EQ(run(view->chatPhotoOf("v", false)), photo);
    EXPECT_FALSE(run(live->wallpaperRow("v")).has_value());
    run(view->setDefaultWallpaper("aurora"));
    run(view->setWallDim(0.4));
    EXPECT_EQ(run(live->wallpaperRow(std::string()))->first, "aurora");
    EXPECT_FALSE(run(vault->wallpaperRow(std::string())).has_value());
    EXPECT_DOUBLE_EQ(*run(view->wallDim()), 0.4);
    EXPECT_EQ(run(view->defaultWallpaper())->first, "aurora");
}

}  // namespace
}  // namespace zenfa::test
