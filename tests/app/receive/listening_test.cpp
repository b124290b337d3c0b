// Listening: the relay keys of known chats and the map from key to peer that
// the relay pass reads.
#include "receive_fixture.h"

#include "app/receive/app_state_search.h"

namespace zenfa::test {
namespace {

class ListeningTest : public ReceiveTest {
protected:
    ListeningTest() {
        receive().listenEngine = &realEngine();
        // Engine listens run on detached workers that may still be inside the
        // library when a one-test process exits; as on a linked computer, the
        // pass here maps keys without listening on them.
        receive().hooks.linkedRole = [] { return true; };
    }
};

TEST_F(ListeningTest, KnownChatsAreMappedAndAKeyMissingOnItsRowComesFromItsSession) {
    Party dave("dave");
    settle(dave);
    awaitTask(bob.db->upsertContact("dave", "", "", 1));
    const auto pass = awaitTask(receive().listenKnown(false, {"cc"}));
    const std::string daveKey = *awaitTask(bob.layer->peerXPubHex("dave"));
    EXPECT_EQ(receive().peerOfKey["aa"], "alice");
    EXPECT_EQ(receive().peerOfKey["cc"], "carol");  // skipped for listening, still mapped
    EXPECT_EQ(receive().peerOfKey[daveKey], "dave");
    EXPECT_EQ(rowTextOr(*awaitTask(bob.db->getContact("dave")), "xpub"), daveKey);
    EXPECT_EQ(pass.keys, (std::set<std::string>{"aa", "cc", daveKey}));
    EXPECT_FALSE(pass.shortPass);
}

TEST_F(ListeningTest, ABlockedChatNeverTakesAKeyAnotherPeerHolds) {
    awaitTask(bob.db->upsertContact("mallory", "", "aa", 1));
    awaitTask(bob.db->setBlocked("mallory", true));
    receive().peerOfKey["aa"] = "alice";
    awaitTask(receive().listenKnown());
    EXPECT_EQ(receive().peerOfKey["aa"], "alice");
}

TEST_F(ListeningTest, TheFirstPassRunsOnceWhicheverStarterFiresFirst) {
    receive().listenAtStart();
    receive().listenAtStart();
    receive().frameDrawn();
    EXPECT_TRUE(awaitTask(receive().listenedFirst(Millis(5000))));
    EXPECT_EQ(receive().peerOfKey["aa"], "alice");
}

TEST_F(ListeningTest, FirstChatsAreToldOncePinnedFirstAndNeverAHiddenOne) {
    RowList rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back({{"vesk_id", "p" + std::to_string(i)}, {"xpub", "k" + std::to_string(i)},
                        {"accepted", std::int64_t{1}}, {"pinned", std::int64_t{i == 6}}});
    receive().hiddenKeys.insert("k1");
    awaitTask(receive().firstChats(rows));
    EXPECT_EQ(receive().firstChatsTold, "0:k6,0:k0,0:k2,0:k3,0:k4");
}

TEST_F(ListeningTest, ADoorIsWokenAtMostOnceAMinute) {
    receive().doorAwakeFor("alice");
    const auto first = receive().doorWokenAt["alice"];
    receive().doorAwakeFor("alice");
    EXPECT_EQ(receive().doorWokenAt["alice"], first);
}

}  // namespace
}  // namespace zenfa::test

namespace zenfa::test {
namespace {

class SearchFillTest : public ReceiveTest {};

TEST_F(SearchFillTest, AFilledDatabasePublishesOnceAndAQuietOneShowsNothing) {
    auto& search = receive().search();
    int published = 0;
    QObject::connect(&search, &AppStateSearch::searchFillChanged, [&] { ++published; });
    awaitTask(search.fillSearch());
    EXPECT_EQ(published, 1);
    EXPECT_GE(search.searchFill().at, search.searchFill().to);
    receive().hooks.quiet = [] { return true; };
    EXPECT_EQ(search.shownSearchFill({3, 9}).to, 0);
}

}  // namespace
}  // namespace zenfa::test
