// Moving chats into the vault and back: whole or not at all, whatever step a
// move is cut short at, and settled on the next start and opening.
#include "vault_fixture.h"

#include "core/sql/connection.h"

namespace zenfa::test {
namespace {

using vault::ChatRef;
using vault::MoveMarks;

class MovesTest : public VaultWorld {
protected:
    std::unique_ptr<QCoro::Task<void>> kept;
};

TEST_F(MovesTest, AChatGoesIntoTheVaultWholeAndComesBackWhole) {
    addPeerChat("alice");
    addPeerChat("bob");  // stays in the everyday database throughout
    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice"})), 1);

    EXPECT_TRUE(liveSide("alice").empty());
    EXPECT_TRUE(vaultSide("alice").whole(1));
    EXPECT_EQ(count(liveConn(), "messages", "peer_id = 'bob'"), 3);
    ASSERT_TRUE(router->knowsPeer("alice"));
    EXPECT_TRUE(router->pending().empty());
    const auto card = router->cardOf("alice");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->xpub, "x-alice");
    EXPECT_EQ(card->onion, "onion-alice");
    EXPECT_FALSE(RouterRows::meta(vaultConn(), "moves").has_value());
    EXPECT_EQ(rebuilds, 1);

    EXPECT_EQ(awaitTask(work->unhideChats({}, {"alice"})), 1);
    EXPECT_TRUE(liveSide("alice").whole(1));
    EXPECT_EQ(count(vaultConn(), "messages"), 0);
    EXPECT_EQ(count(vaultConn(), "contacts", "vesk_id = 'alice'"), 0);
    EXPECT_FALSE(router->knowsPeer("alice"));
    EXPECT_EQ(count(liveConn(), "hidden_chats"), 0);
    EXPECT_FALSE(RouterRows::meta(vaultConn(), "moves").has_value());
}

TEST_F(MovesTest, ChatsThatMayNotMoveAreLeftAlone) {
    addPeerChat("alice");
    liveConn().execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) "
                       "VALUES ('stranger', '', '', 1, 1, 0)");
    liveConn().execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) "
                       "VALUES ('dev:help', '', '', 1, 1, 1)");
    liveConn().execute("INSERT INTO groups (group_id, name, created_at, room_pub) VALUES ('room', 'r', 1, 'pk')");
    EXPECT_EQ(awaitTask(work->hideChats({"room", "nothing"}, {"dev:help", "stranger"})), 0);
    EXPECT_EQ(count(vaultConn(), "contacts"), 0);
    EXPECT_EQ(count(vaultConn(), "groups"), 0);

    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice", "alice"})), 1);
    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice"})), 0);  // held already
    // The router holds no card for bob, whatever the vault holds.
    vaultConn().execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) "
                        "VALUES ('bob', '', '', 1, 1, 1)");
    EXPECT_EQ(awaitTask(work->unhideChats({}, {"bob"})), 0);
}

TEST_F(MovesTest, AGroupTakesItsMembersThatHaveNoOtherTieAndKeepsTheOthers) {
    auto& db = liveConn();
    db.exec("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, accepted) VALUES "
            "('loner', '', 'x-loner', 1, 1, 0), ('friend', '', 'x-friend', 1, 1, 1);"
            "INSERT INTO groups (group_id, name, created_at) VALUES ('g1', 'club', 1);"
            "INSERT INTO group_members (group_id, vesk_id, joined_at) VALUES ('g1', 'loner', 1), ('g1', 'friend', 1);"
            "INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, group_id) VALUES "
            "('loner', 'in', 'group marmalade', 1, 'gm1', 'g1');"
            "INSERT INTO drafts (chat, body, updated_at) VALUES ('group:g1', 'draft', 1);");
    EXPECT_EQ(awaitTask(work->hideChats({"g1"}, {})), 1);
    EXPECT_EQ(count(db, "groups"), 0);
    EXPECT_EQ(count(db, "messages"), 0);
    EXPECT_EQ(count(db, "drafts"), 0);
    EXPECT_EQ(count(db, "contacts", "vesk_id = 'loner'"), 0);
    EXPECT_EQ(count(db, "contacts", "vesk_id = 'friend'"), 1);
    EXPECT_EQ(count(vaultConn(), "group_members", "group_id = 'g1'"), 2);
    EXPECT_EQ(count(vaultConn(), "msg_fts", "msg_fts MATCH 'marmalade'"), 1);
    ASSERT_TRUE(router->knowsGroup("g1"));
    // The group card names the member the everyday side no longer knows.
    ASSERT_TRUE(router->cardOf("loner"));
    EXPECT_FALSE(router->cardOf("friend"));
    EXPECT_EQ(router->route("loner", std::nullopt, nullptr, false), vault::RouteTo::sealed);

    EXPECT_EQ(awaitTask(work->unhideChats({"g1"}, {})), 1);
    EXPECT_EQ(count(db, "group_members", "group_id = 'g1'"), 2);
    EXPECT_EQ(count(db, "messages", "group_id = 'g1'"), 1);
    EXPECT_EQ(count(db, "contacts", "vesk_id = 'friend' AND accepted = 1"), 1);
    EXPECT_EQ(count(vaultConn(), "groups"), 0);
}

TEST_F(MovesTest, AFileWhoseTargetExistsIsShreddedAtTheSource) {
    addPeerChat("alice");
    const std::string inVault = mediaDir(VeskContainer::everydayVault) + "/alice-0.jpg";
    writeFile(inVault, "kept");
    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice"})), 1);
    EXPECT_FALSE(fileAt(mediaDir(VeskContainer::everyday) + "/alice-0.jpg"));
    std::ifstream in(inVault);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "kept");
    EXPECT_TRUE(fileAt(inVault + ".blur"));
}

// Where a move cut short at each step ends up, and that the next start and
// opening leave it whole on exactly one side.
struct Cut {
    const char* step;
    bool hiding;
    bool endsHidden;
};

class CutMovesTest : public VaultWorld, public ::testing::WithParamInterface<Cut> {};

TEST_P(CutMovesTest, AMoveCutShortIsFinishedOrUndoneWhole) {
    const Cut cut = GetParam();
    addPeerChat("alice", 2);
    if (!cut.hiding) {
        ASSERT_EQ(awaitTask(work->hideChats({}, {"alice"})), 1);
    }
    work->stepWatch = [&](std::string_view step) {
        if (step == cut.step) throw std::runtime_error("cut");
    };
    EXPECT_THROW(cut.hiding ? awaitTask(work->hideChats({}, {"alice"})) : awaitTask(work->unhideChats({}, {"alice"})),
                 std::runtime_error);
    EXPECT_FALSE(work->moving());
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        if (cut.endsHidden) {
            EXPECT_TRUE(liveSide("alice").empty());
            EXPECT_TRUE(vaultSide("alice").whole(2));
            EXPECT_TRUE(router->knowsPeer("alice"));
        } else {
            EXPECT_TRUE(liveSide("alice").whole(2));
            EXPECT_TRUE(vaultSide("alice").empty());
            EXPECT_FALSE(router->knowsPeer("alice"));
        }
        EXPECT_TRUE(router->pending().empty());
        EXPECT_FALSE(RouterRows::meta(vaultConn(), "moves").has_value());
    };
    check("after the failed move");
    reopen();
    check("after the next start");
    // And the chat still moves on afterwards.
    work->stepWatch = nullptr;
    EXPECT_EQ(cut.endsHidden ? awaitTask(work->unhideChats({}, {"alice"})) : awaitTask(work->hideChats({}, {"alice"})),
              1);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CutMovesTest,
                         ::testing::Values(Cut{"copied in", true, false}, Cut{"committed in", true, true},
                                           Cut{"files in", true, true}, Cut{"marked out", false, true},
                                           Cut{"flagged out", false, true}, Cut{"files out", false, true},
                                           Cut{"committed out", false, false}),
                         [](const auto& info) {
                             std::string name = info.param.step;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A crash leaves no chance to clean up: the marks and the cards alone tell
// the next start what to finish or undo.
TEST_F(MovesTest, ACrashAfterEachStepOfAHideIsSettledAtTheNextStart) {
    for (int stop = 1; stop <= 3; ++stop) {
        SCOPED_TRACE(stop);
        const std::string peer = "p" + std::to_string(stop);
        addPeerChat(peer);
        {
            vault::SqlChatMover mover(*live, vaultDb.get());
            awaitTask(mover.attach());
            const ChatRef ref{peer, false};
            mover.copyIn(ref, MoveMarks{}.with(ref, true));
            if (stop >= 2) mover.commitIn(ref, 1);  // files still in the everyday folder
            if (stop >= 3) awaitTask(router->load());
            mover.detach();
        }
        reopen();
        const bool hidden = stop >= 2;
        EXPECT_EQ(liveSide(peer).empty(), hidden);
        EXPECT_TRUE(hidden ? vaultSide(peer).whole(1) : liveSide(peer).whole(1));
        EXPECT_TRUE(hidden ? liveSide(peer).empty() : vaultSide(peer).empty());
        EXPECT_FALSE(RouterRows::meta(vaultConn(), "moves").has_value());
        EXPECT_TRUE(router->pending().empty());
    }
}

TEST_F(MovesTest, ACrashWhileBringingBackIsSettledAtTheNextStart) {
    // 1: marked and flagged, half the files out; 2: committed out, vault copy left.
    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE(stop);
        const std::string peer = "q" + std::to_string(stop);
        addPeerChat(peer);
        ASSERT_EQ(awaitTask(work->hideChats({}, {peer})), 1);
        {
            vault::SqlChatMover mover(*live, vaultDb.get());
            awaitTask(mover.attach());
            const ChatRef ref{peer, false};
            mover.storeMarks(MoveMarks{}.with(ref, false));
            auto names = mover.files(ref, "v");
            awaitTask(router->flag(peer, std::string("bk"), names));
            std::filesystem::rename(mediaDir(VeskContainer::everydayVault) + "/" + peer + "-0.jpg",
                                    mediaDir(VeskContainer::everyday) + "/" + peer + "-0.jpg");
            if (stop == 2) {
                std::filesystem::rename(mediaDir(VeskContainer::everydayVault) + "/" + peer + "-0.jpg.blur",
                                        mediaDir(VeskContainer::everyday) + "/" + peer + "-0.jpg.blur");
                mover.commitOut(ref);
            }
            mover.detach();
        }
        reopen();
        if (stop == 1) {
            EXPECT_TRUE(vaultSide(peer).whole(1));
            EXPECT_TRUE(liveSide(peer).empty());
        } else {
            EXPECT_TRUE(liveSide(peer).whole(1));
            EXPECT_TRUE(vaultSide(peer).empty());
        }
        EXPECT_FALSE(RouterRows::meta(vaultConn(), "moves").has_value());
        EXPECT_TRUE(router->pending().empty());
    }
}

TEST(MoveMarksText, DecodesWhatItEncodesAndSkipsWhatIsNotARef) {
    MoveMarks marks;
    marks.in = {{"a", false}, {"g1", true}};
    marks.out = {{"b", false}};
    EXPECT_EQ(MoveMarks::decode(marks.encode()), marks);
    EXPECT_FALSE(MoveMarks{}.encode().has_value());
    for (const char* text : {"{}", "[]", "not json", R"({"in": "p:a"})"})
        EXPECT_TRUE(MoveMarks::decode(std::string(text)).isEmpty()) << text;
    const auto read = MoveMarks::decode(std::string(R"({"in": ["g:", "p:x", 5, "xx", "q:y"], "out": []})"));
    EXPECT_EQ(read.in, (std::set<ChatRef>{{"x", false}, {"y", false}}));
}

}  // namespace
}  // namespace zenfa::test

namespace zenfa::test {
namespace {

TEST_F(MovesTest, RemovingTheVaultBringsEveryChatBackAndLeavesNoVault) {
    addPeerChat("alice");
    addPeerChat("bob", 0);
    ASSERT_EQ(awaitTask(work->hideChats({}, {"alice", "bob"})), 2);
    awaitTask(router->start("pub"));
    awaitTask(router->markKey("k", true));
    awaitTask(work->removeVault());
    EXPECT_TRUE(liveSide("alice").whole(1));
    EXPECT_TRUE(liveSide("bob").whole(0));
    EXPECT_TRUE(router->hiddenChats().empty());
    EXPECT_FALSE(router->publicKey());
    EXPECT_FALSE(router->keyBlocked("k"));
    EXPECT_FALSE(awaitTask(VeskContainer::everydayVault.beyondItsPlace()));
    EXPECT_THROW(sql::Connection::open(VeskContainer::everydayVault.dbPathIn(docs.path()),
                                       std::string("x'") + kVaultKey + "'"),
                 std::exception);
}

TEST_F(MovesTest, WorkOnAChatWaitsForAMoveThatTakesIt) {
    addPeerChat("alice");
    std::vector<std::string> order;
    work->stepWatch = [&](std::string_view step) {
        if (step != "copied in") return;
        // An arrival for the moving chat waits; one for another chat does not.
        auto other = work->keepOwn("bob", [&]() -> QCoro::Task<void> {
            order.push_back("bob");
            co_return;
        });
        (void)other;
        kept = std::make_unique<QCoro::Task<void>>(work->keepOwn("alice", [&]() -> QCoro::Task<void> {
            order.push_back("alice");
            co_return;
        }));
        order.push_back("moving");
    };
    EXPECT_EQ(awaitTask(work->hideChats({}, {"alice"})), 1);
    awaitTask(std::move(*kept));
    EXPECT_EQ(order, (std::vector<std::string>{"bob", "moving", "alice"}));
}

}  // namespace
}  // namespace zenfa::test
