// The outbox pass joined to the running program: an accept ack that is owed
// goes with the periodic pass, without anyone opening the chat; a text to a
// vouched contact without a session asks that contact for its bundle and
// stays queued.
#include "wiring_fixture.h"

namespace zenfa {
namespace {

TEST_F(WiringTest, AnOwedAcceptAckGoesWithThePeriodicPass) {
    boot();
    meetAlice();
    auto owed = [&] {
        return everydayDb()->held()->scalar("SELECT ack_owed FROM contacts WHERE vesk_id = 'alice'").asInt();
    };
    everydayDb()->held()->execute("UPDATE contacts SET ack_owed = 1 WHERE vesk_id = 'alice'");
    wires.clear();
    // No one asks: the boot's 20 s pass pays it.
    ASSERT_TRUE(drive([&] { return owed() == 0; })) << owed();
    int acks = 0;
    for (const std::string& w : wires) {
        const wire::UnwrappedMessage got = wire::unwrapMessage(aliceOpens(w));
        if (got.text.empty() && !got.msgUid && !got.deliveredUid) ++acks;
    }
    EXPECT_EQ(acks, 1);
}

TEST_F(WiringTest, ATextToAVouchedContactWithoutASessionAsksForItsBundle) {
    boot();
    meetAlice();  // the voucher
    auto db = everydayDb();
    db->held()->execute(
        "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, accepted) "
        "VALUES ('bob', '', ?, ?, ?, 1, 1)",
        {std::string(64, 'b'), clock.nowMs(), clock.nowMs()});
    awaitTask(db->addVouch("bob", "alice", std::nullopt));
    SaveMessage m;
    m.peerId = "bob";
    m.direction = "out";
    m.text = "waits for a session";
    m.uid = "tobob000000001";
    m.sent = 0;
    m.sentAt = clock.nowMs() - 60'000;
    awaitTask(currentSession()->saveMessage(m));
    auto asked = [&] {
        for (std::size_t i = 0; i < wires.size(); ++i)
            if (routes[i] == "relay" && wires[i].find(R"("vesk_ctl":"bundle")") != std::string::npos &&
                wires[i].find(R"("want":true)") != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(drive(asked)) << wires.size();
    EXPECT_EQ(sentOf(*db, "tobob000000001"), 0);
}

}  // namespace
}  // namespace zenfa
