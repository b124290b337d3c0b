// Contact rows: making and refreshing rows, requests, keys and verification
// against the held key, trust marks, and removing a chat.
#include <gtest/gtest.h>

#include "app/db/rows/contact_rows.h"
#include "app/db/router_rows.h"
#include "core/fs/file_system.h"
#include "rows_fixture.h"

namespace zenfa::test {
namespace {

const std::string kKeyA(64, 'a');
const std::string kKeyB(64, 'b');

class ContactRowsTest : public RowsTest {
protected:
    RowMap contact(const std::string& id) { return *run(db().getContact(id)); }
    std::int64_t col(const std::string& id, const std::string& column) {
        return value("SELECT " + column + " FROM contacts WHERE vesk_id = ?", {id}).asInt();
    }
};

TEST_F(ContactRowsTest, StrangersAndAddsMakeAndRefreshRows) {
    run(db().upsertContact("s", "onion1", kKeyA, 0));
    EXPECT_EQ(col("s", "name_check"), 3);
    EXPECT_EQ(rowTextOr(contact("s"), "ikey"), "05" + kKeyA);
    run(db().upsertContact("s", "", "", 0));  // a frame without an onion empties it, no key is no change
    EXPECT_EQ(rowTextOr(contact("s"), "onion"), "");
    EXPECT_EQ(col("s", "key_changed"), 0);
    run(db().fillOnion("s", "late"));
    EXPECT_EQ(rowTextOr(contact("s"), "onion"), "");  // only for an accepted contact

    run(db().upsertContact("a", "o", kKeyA, 1, true));
    EXPECT_EQ(col("a", "ack_owed"), 1);
    EXPECT_EQ(col("a", "name_check"), 0);
    exec("UPDATE contacts SET ack_owed = 0, archived = 1 WHERE vesk_id = 'a'");
    run(db().upsertContact("a", "o", kKeyA, 0, true));  // stays accepted, still owes an ack, stays archived
    EXPECT_EQ(col("a", "accepted"), 1);
    EXPECT_EQ(col("a", "ack_owed"), 1);
    EXPECT_EQ(col("a", "archived"), 1);

    exec("UPDATE contacts SET archived = 1 WHERE vesk_id = 's'");
    run(db().upsertContact("s", "o", "", 0));  // a parked request that writes again is pending again
    EXPECT_EQ(col("s", "archived"), 0);

    run(db().upsertContact("dev:m1", "o", kKeyA, 1));
    run(db().upsertContactStub(" DEV:x", "o", kKeyA));
    run(db().upsertContactStub("s", "other", kKeyB));
    EXPECT_EQ(count("contacts"), 2);
    EXPECT_EQ(rowTextOr(contact("s"), "xpub"), kKeyA);
}

TEST_F(ContactRowsTest, ABlockedPeersNewKeyOnlyMarksTheChange) {
    run(db().upsertContact("b", "o", kKeyA, 1));
    exec("UPDATE contacts SET blocked = 1, verified = 1, verified_key = ?", {kKeyA});
    run(db().upsertContact("b", "new-onion", kKeyB, 1));
    auto row = contact("b");
    EXPECT_EQ(rowTextOr(row, "xpub"), kKeyA);
    EXPECT_EQ(rowTextOr(row, "onion"), "o");
    EXPECT_EQ(col("b", "key_changed"), 1);
    EXPECT_EQ(col("b", "verified"), 0);
}

TEST_F(ContactRowsTest, RequestsAreToldApartAndCountedWithoutSupportChats) {
    run(db().upsertContactStub("stub", "", ""));
    run(db().upsertContact("asker", "", "", 0));
    addMessage("asker", "in", "hello");
    run(db().upsertContact("sup", "", "", 0));
    addMessage("sup", "in", "help");
    exec("INSERT INTO support_chats (vesk_id, first_at, state) VALUES ('sup', 0, 'open')");
    run(db().upsertContact("parked", "", "", 0));
    run(db().setArchived("parked", true));
    run(db().upsertContact("friend", "", "", 1));

    EXPECT_EQ(run(db().pendingRequests()).size(), 3u);
    EXPECT_EQ(run(db().askedRequests()).size(), 2u);
    EXPECT_EQ(run(db().requestsInbox()).size(), 1u);
    EXPECT_EQ(run(db().pendingRequestCount()), 1);
    exec("UPDATE support_chats SET state = 'out'");
    EXPECT_EQ(run(db().pendingRequestCount()), 2);
    EXPECT_TRUE(run(db().askedBefore("parked")));
    EXPECT_FALSE(run(db().askedBefore("friend")));
    EXPECT_FALSE(run(db().askedBefore("stub")));
    EXPECT_EQ(run(db().parkedRequests()).size(), 1u);

    run(db().unparkIfArchived("parked"));
    EXPECT_EQ(col("parked", "archived"), 0);
    run(db().acceptRequest("stub"));
    EXPECT_EQ(col("stub", "ack_owed"), 1);
    run(db().setNickname("friend", std::string("   ")));
    EXPECT_TRUE(value("SELECT nickname FROM contacts WHERE vesk_id = 'friend'").isNull());
    run(db().setNickname("friend", std::string("  Ann ")));
    EXPECT_EQ(value("SELECT nickname FROM contacts WHERE vesk_id = 'friend'").asText(), "Ann");
}

TEST_F(ContactRowsTest, VerificationHoldsOnlyWhileTheVerifiedKeyIsHeld) {
    run(db().upsertContact("p", "o", kKeyA, 1));
    EXPECT_FALSE(run(db().setVerified("p", true, kKeyB)));  // not the key held
    EXPECT_TRUE(run(db().setVerified("p", true, "  " + std::string(64, 'A') + " ")));
    EXPECT_TRUE(run(db().isVerified("p")));
    EXPECT_FALSE(run(db().keyHeld("p")));

    run(db().setContactXPub("p", kKeyB));  // the held key moves on
    EXPECT_FALSE(run(db().isVerified("p")));
    EXPECT_EQ(col("p", "verified"), 1);  // nothing written, it only reads unverified
    EXPECT_TRUE(run(db().keyHeld("p")));
    exec("INSERT INTO heal_lines (peer, at, kind, held) VALUES ('p', 1, 7, 1)");
    EXPECT_FALSE(run(db().healHold("p")).has_value());  // a moved key goes first
    run(db().acceptNewKey("p"));
    EXPECT_EQ(run(db().healHold("p")), std::optional<std::int64_t>(7));
    EXPECT_TRUE(run(db().keyHeld("p")));  // the heal line still holds
    run(db().releaseHealHold("p"));
    EXPECT_FALSE(run(db().keyHeld("p")));

    // The Signal peer identity goes before the stored key.
    Bytes signalKey(33, 0xcd);
    signalKey[0] = 5;
    exec("INSERT INTO peer_identities (ident, address, identity_key) VALUES (0, 'p', ?)", {signalKey});
    EXPECT_EQ(*run(db().heldKey("p")), [] {
        std::string s;
        for (int i = 0; i < 32; ++i) s += "cd";
        return s;
    }());
    EXPECT_FALSE(run(db().setVerified("p", true, kKeyB)));

    EXPECT_FALSE(run(db().keyHeld("dev:m1")));
    run(db().setKeyChanged("dev:m1", true));
    EXPECT_EQ(ContactRows::hexBytes("abc"), Bytes{0xab});
    EXPECT_THROW(ContactRows::hexBytes("zz"), std::invalid_argument);
}

TEST_F(ContactRowsTest, AcksVouchesAndTheShield) {
    run(db().upsertContact("a", "", "", 1));
    run(db().upsertContact("r", "", "", 0));
    run(db().setAckOwed("r", true));
    EXPECT_FALSE(run(db().isAckOwed("r")));
    run(db().setAckOwed("a", true));
    EXPECT_FALSE(run(db().retryAck("a")));
    run(db().loseAck("a"));
    EXPECT_TRUE(run(db().ackLost("a")));
    EXPECT_TRUE(run(db().retryAck("a")));
    EXPECT_EQ(run(db().ackOwed()), std::vector<std::string>{"a"});

    run(db().addVouch("r", "a", std::string(41, 'n')));
    run(db().addVouch("r", "a", std::string("second")));
    run(db().addVouch("r", "nobody", std::string("x")));
    EXPECT_EQ(value("SELECT note FROM vouches").asText(), std::string(40, 'n'));
    EXPECT_EQ(count("vouches"), 1);
    EXPECT_TRUE(run(db().isVouched("r")));
    exec("UPDATE contacts SET blocked = 1 WHERE vesk_id = 'a'");
    EXPECT_FALSE(run(db().isVouched("r")));

    run(db().setShield("r", Json(""), Json::array()));
    run(db().setShield("r", Json{{"code", "x"}}, Json::array({Json{{"code", "x"}}})));  // an open row may be replaced
    run(db().setShield("r", Json{{"code", "y"}}, Json::array()));                        // a written verdict may not
    EXPECT_EQ(rowTextOr(*run(db().shieldFor("r")), "headline"), "{\"code\":\"x\"}");
    run(db().dismissShield("r"));
    EXPECT_EQ(rowInt(*run(db().shieldFor("r")), "dismissed"), 1);

    addMessage("me", "in", "x", "in1");
    run(db().markSilent("in1"));
    EXPECT_FALSE(run(db().sentSilent("in1")));
    EXPECT_FALSE(run(db().sentSilent("missing")));
}

TEST(NameHold, FollowsTheChecksOfTheRow) {
    auto row = [](int check, int accepted, int archived, int verified = 0, int blocked = 0) {
        return std::optional<RowMap>(RowMap{{"vesk_id", std::string("p")},
                                            {"name_check", std::int64_t{check}},
                                            {"accepted", std::int64_t{accepted}},
                                            {"archived", std::int64_t{archived}},
                                            {"verified", std::int64_t{verified}},
                                            {"blocked", std::int64_t{blocked}}});
    };
    struct Case {
        std::optional<RowMap> row;
        bool seated, asked;
        NameHold hold;
    };
    const Case cases[] = {
        {std::nullopt, false, false, NameHold::kept},  {row(3, 0, 0), true, false, NameHold::kept},
        {row(3, 0, 1), false, false, NameHold::free},  {row(3, 1, 0), false, false, NameHold::ask},
        {row(1, 0, 1), false, true, NameHold::ask},    {row(1, 0, 1), false, false, NameHold::kept},
        {row(3, 0, 1, 1), false, false, NameHold::kept}, {row(3, 0, 1, 0, 1), false, false, NameHold::kept},
    };
    for (const auto& c : cases) EXPECT_EQ(nameHoldOf(c.row, c.seated, c.asked), c.hold);
    EXPECT_TRUE(nameAsks(row(1, 1, 0)));
    EXPECT_FALSE(nameAsks(row(1, 1, 0, 1)));
}

TEST_F(ContactRowsTest, DeletingAChatParksTheRowAndKeepsItsKey) {
    run(db().upsertContact("p", "o", kKeyA, 1));
    exec("UPDATE contacts SET nickname = 'n', muted = 1, verified = 1, verified_key = ?", {kKeyA});
    run(db().notifTag("p"));
    run(db().deleteConversation("p"));
    EXPECT_FALSE(RouterRows::tidyOwed(conn()));  // no messages, no tidy
    EXPECT_EQ(col("p", "accepted"), 0);
    EXPECT_EQ(col("p", "archived"), 1);
    EXPECT_EQ(col("p", "verified"), 1);
    EXPECT_EQ(count("notif_tags"), 0);

    std::string pic = folder_.file("p.jpg");
    files().write(pic, asBytes("x"));
    SaveMessage m{.peerId = "p", .direction = "in", .text = "", .uid = std::string("u")};
    m.mediaPath = pic;
    run(db().saveMessage(m));
    run(db().deleteConversation("p"));
    EXPECT_TRUE(RouterRows::tidyOwed(conn()));
    EXPECT_FALSE(files().exists(pic));
    EXPECT_EQ(count("gone_in", "msg_uid = 'u'"), 1);
    run(db().upsertContact("p", "o", kKeyA, 0));
    EXPECT_EQ(run(db().pendingRequests()).size(), 1u);
}

TEST_F(ContactRowsTest, DecliningForgettingAndGivingANameBack) {
    run(db().upsertContact("r", "o", kKeyA, 0));
    run(db().setNickname("r", std::string("Rae")));
    addMessage("r", "in", "hi", "u");
    exec("INSERT INTO held_onion (peer_id, cipher, at) VALUES ('r', 'wire:x', 1)");
    run(db().declineRequest("r"));
    EXPECT_EQ(value("SELECT nickname FROM contacts").asText(), "Rae");
    EXPECT_EQ(count("messages") + count("held_onion"), 0);
    EXPECT_EQ(col("r", "archived"), 1);

    run(db().upsertContact("a", "o", kKeyB, 1));
    run(db().setShield("a", Json("h"), Json::array()));
    run(db().forgetRequest("a"));
    EXPECT_EQ(count("contacts", "vesk_id = 'a'"), 1);
    EXPECT_EQ(count("shield"), 0);
    run(db().forgetRequest("r"));
    EXPECT_EQ(count("contacts", "vesk_id = 'r'"), 0);

    run(db().upsertContact("v", "", "", 1));
    run(db().addVouch("a", "v", std::nullopt));
    run(db().addVouch("v", "a", std::nullopt));
    run(db().forgetName("a"));
    EXPECT_EQ(value("SELECT xpub FROM contacts WHERE vesk_id = 'a'").asText(), "");
    EXPECT_TRUE(value("SELECT ikey FROM contacts WHERE vesk_id = 'a'").isNull());
    EXPECT_EQ(col("a", "name_check"), 3);
    EXPECT_EQ(count("vouches"), 0);
}

}  // namespace
}  // namespace zenfa::test
