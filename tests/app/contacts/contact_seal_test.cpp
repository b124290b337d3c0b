// Sealing for a contact and opening from one, through two real session
// layers: the steps before encryption in their order, the checks of the
// open, the repeats told apart from broken sessions, and a refused keep.
#include "contact_fixture.h"

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/receive/app_state_receive.h"

namespace zenfa::test {
namespace {

struct Side {
    ContactDoor door;
    ContactSeal seal{door};
    std::vector<std::string> notes;
    Side(Party& party) {
        door.ports.liveDb = [&party] { return party.db.get(); };
        seal.ports.liveDb = [&party] { return party.db.get(); };
        seal.ports.mainSignal = [&party] { return party.layer.get(); };
        seal.ports.note = [this](const std::string& text) { notes.push_back(text); };
    }
};

class Sealing : public TwoParties {
protected:
    Side aliceSide{alice}, bobSide{bob};
    std::optional<std::string> bobOpens(const std::string& wire, bool flag = false,
                                        std::function<bool(const std::string&)> keep = {}) {
        return awaitTask(bobSide.seal.signalDecrypt("alice", wire, flag, std::move(keep)));
    }
    std::string aliceSeals(const std::string& text) { return awaitTask(aliceSide.seal.signalSeal("bob", text)).cipher; }
    // Alice starts, Bob answers: both sides then send ordinary messages.
    void settle() {
        alice.meet(bob);
        ASSERT_EQ(bobOpens(aliceSeals("first"), true), "first");
        EXPECT_EQ(alice.open(bob, bob.seal(alice, "answer")), "answer");
    }
};

TEST_F(Sealing, StepsRunInOrderBeforeTheSessionSeals) {
    alice.meet(bob);
    std::vector<std::string> order;
    aliceSide.seal.ports.shotsOnWire = [&](std::string, std::string text) -> QCoro::Task<std::string> {
        order.push_back("shots");
        co_return text + "+shots";
    };
    aliceSide.seal.ports.openerFields = [&](std::string, std::string text, std::int64_t) -> QCoro::Task<std::string> {
        order.push_back("opener");
        co_return text + "+opener";
    };
    const SealResult sealed = awaitTask(aliceSide.seal.signalSeal("bob", "hello"));
    EXPECT_EQ(sealed.ident, 0);
    EXPECT_TRUE(isPreKeyWire(sealed.cipher));
    EXPECT_EQ(order, (std::vector<std::string>{"shots", "opener"}));
    EXPECT_EQ(bobOpens(sealed.cipher, true), "hello+shots+opener");
}

TEST_F(Sealing, RefusalsBeforeAnyStep) {
    bool stepped = false;
    aliceSide.seal.ports.shotsOnWire = [&](std::string, std::string text) -> QCoro::Task<std::string> {
        stepped = true;
        co_return text;
    };
    EXPECT_THROW(awaitTask(aliceSide.seal.signalSeal("dev:m1", "x", true)), NotSettled);
    // A linked computer never seals with an identity session.
    aliceSide.seal.ports.linkedRole = [] { return true; };
    bool triedPhone = false;
    aliceSide.seal.ports.deviceSealHere = [&](std::string, std::string) -> QCoro::Task<bool> {
        triedPhone = true;
        co_return true;
    };
    EXPECT_THROW(awaitTask(aliceSide.seal.signalSeal("bob", "x", true)), DeviceCannotReach);
    EXPECT_FALSE(triedPhone);
    EXPECT_THROW(awaitTask(aliceSide.seal.signalSeal("bob", "x")), DeviceSent);
    EXPECT_TRUE(triedPhone);
    EXPECT_TRUE(stepped);
}

TEST_F(Sealing, OpenRefusesOddWiresAndStrangersFirstMessages) {
    EXPECT_EQ(bobOpens(""), std::nullopt);
    EXPECT_EQ(bobOpens(toBase64(Bytes{7, 1, 2})), std::nullopt);
    EXPECT_FALSE(isPreKeyWire(""));
    EXPECT_FALSE(isPreKeyWire("%%%"));

    alice.meet(bob);
    const std::string first = aliceSeals("hi");
    // No identity stored for Alice yet: refused without touching the session.
    EXPECT_EQ(bobOpens(first), std::nullopt);
    EXPECT_FALSE(awaitTask(bob.layer->hasSession("alice")));
    EXPECT_EQ(bobOpens(first, true), "hi");
    EXPECT_TRUE(awaitTask(bobSide.seal.hasSessionWith("alice")));
}

TEST_F(Sealing, RepeatsAreToldApartOnce) {
    settle();
    const std::string wire = aliceSeals("again");
    ASSERT_FALSE(isPreKeyWire(wire));
    EXPECT_EQ(bobOpens(wire), "again");
    EXPECT_EQ(bobOpens(wire), std::nullopt);
    EXPECT_EQ(bobSide.notes.back(), "signalDecrypt: duplicate from alice, dropped");
    EXPECT_TRUE(bobSide.seal.takeOpenedBefore(wire));
    EXPECT_FALSE(bobSide.seal.takeOpenedBefore(wire));

    for (int i = 0; i < 65; ++i) bobSide.seal.noteOpenedBefore("w" + std::to_string(i));
    EXPECT_FALSE(bobSide.seal.takeOpenedBefore("w0"));
    EXPECT_TRUE(bobSide.seal.takeOpenedBefore("w1"));
    EXPECT_TRUE(bobSide.seal.takeOpenedBefore("w64"));
}

TEST_F(Sealing, ARefusedKeepLeavesTheWireUnread) {
    settle();
    const std::string wire = aliceSeals("keep me");
    std::string offered;
    EXPECT_THROW(bobOpens(wire, false,
                          [&](const std::string& text) {
                              offered = text;
                              return false;
                          }),
                 ShelfFull);
    EXPECT_EQ(offered, "keep me");
    EXPECT_EQ(bobOpens(wire, false, [](const std::string&) { return true; }), "keep me");
}

TEST_F(Sealing, KeyChangesAreFlaggedForOrdinaryPeersOnly) {
    alice.meet(bob);
    std::vector<std::string> flagged;
    bobSide.seal.ports.flagKeyChanged = [&](std::string peer) -> QCoro::Task<void> {
        flagged.push_back(peer);
        co_return;
    };
    EXPECT_EQ(bobOpens(aliceSeals("hi"), true), "hi");
    const std::size_t before = flagged.size();
    // A new Alice with another key: the identity store sees a change.
    Party other("alice");
    other.meet(bob);
    const std::string wire = awaitTask(other.layer->encryptTo("bob", "me again"));
    EXPECT_EQ(bobOpens(wire, true), "me again");
    ASSERT_GT(flagged.size(), before);
    EXPECT_EQ(flagged.back(), "alice");
}

}  // namespace
}  // namespace zenfa::test
