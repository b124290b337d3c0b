// The safety number page over a contact whose key the test holds: the number
// of two real identities, marking and unmarking, a key that moves while the
// page is open, and a contact without a key yet.
#include <gtest/gtest.h>

#include <map>

#include <QTest>
#include <sodium.h>

#include "app/contacts/safety_number.h"
#include "screens/identity/key_verification.h"
#include "support/event_loop.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

std::string freshKeyHex() {
    if (sodium_init() < 0) throw std::runtime_error("no sodium");
    unsigned char pub[crypto_box_PUBLICKEYBYTES], priv[crypto_box_SECRETKEYBYTES];
    crypto_box_keypair(pub, priv);
    sodium_memzero(priv, sizeof priv);
    char hex[2 * crypto_box_PUBLICKEYBYTES + 1];
    sodium_bin2hex(hex, sizeof hex, pub, sizeof pub);
    return hex;
}

// The contact rows as the page sees them: a held key and a mark bound to it.
struct Contacts {
    std::map<std::string, std::string> held;
    std::map<std::string, std::string> verifiedKey;
    int refreshes = 0;
    KeyVerificationScreen::Source source() {
        KeyVerificationScreen::Source s;
        s.heldKey = [this](std::string peer) -> QCoro::Task<std::optional<std::string>> {
            auto it = held.find(peer);
            co_return it == held.end() ? std::nullopt : std::optional(it->second);
        };
        s.isVerified = [this](std::string peer) -> QCoro::Task<bool> {
            co_return verifiedKey.count(peer) && verifiedKey[peer] == held[peer];
        };
        s.setVerified = [this](std::string peer, bool on, std::string key) -> QCoro::Task<bool> {
            if (!on) {
                verifiedKey.erase(peer);
                co_return true;
            }
            if (!held.count(peer) || held[peer] != key) co_return false;
            verifiedKey[peer] = key;
            co_return true;
        };
        s.refreshContacts = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        return s;
    }
};

class Verification : public ::testing::Test {
protected:
    Verification() { motion::setMotionStill(true); }
    ~Verification() override { motion::setMotionStill(false); }
    std::unique_ptr<KeyVerificationScreen> page(const std::string& ownKey, const std::string& peer) {
        auto p = std::make_unique<KeyVerificationScreen>(
            KeyVerificationScreen::Args{peer, "Bob", ownKey, contacts.held.count(peer) ? contacts.held[peer] : "", false},
            contacts.source(), nullptr, [this] { ++closes; });
        p->resize(420, 800);
        p->setAttribute(Qt::WA_DontShowOnScreen);
        p->show();
        EXPECT_TRUE(test::spinUntil([&] { return p->loaded(); }));
        return p;
    }
    Contacts contacts;
    int closes = 0;
};

TEST_F(Verification, BothSidesShowTheSameNumberAndTheMarkFollowsTheKey) {
    const std::string alice = freshKeyHex(), bob = freshKeyHex();
    contacts.held["bob-peer-id"] = bob;
    auto onAlice = page(alice, "bob-peer-id");
    Contacts bobsSide;
    bobsSide.held["alice-peer-id"] = alice;
    KeyVerificationScreen onBob({"alice-peer-id", "Alice", bob, alice, false}, bobsSide.source(), nullptr, {});
    ASSERT_TRUE(test::spinUntil([&] { return onBob.loaded(); }));
    ASSERT_FALSE(onAlice->shownNumber().empty());
    EXPECT_EQ(onAlice->shownNumber(), onBob.shownNumber());
    ASSERT_NE(onAlice->card(), nullptr);
    EXPECT_EQ(onAlice->card()->groups().size(), 12u);

    test::runTask(onAlice->toggle());
    EXPECT_TRUE(onAlice->verified());
    EXPECT_EQ(contacts.verifiedKey["bob-peer-id"], bob);
    EXPECT_EQ(contacts.refreshes, 1);

    // Bob's key changes while the page is open: a new number, the note, and no mark.
    const std::string before = onAlice->shownNumber();
    contacts.held["bob-peer-id"] = freshKeyHex();
    test::runTask(onAlice->read());
    EXPECT_TRUE(onAlice->newNumber());
    EXPECT_NE(onAlice->shownNumber(), before);
    EXPECT_FALSE(onAlice->verified());
    EXPECT_NE(onAlice->findChild<QWidget*>("newNumberNote"), nullptr);

    test::runTask(onAlice->toggle());
    EXPECT_TRUE(onAlice->verified());
    test::runTask(onAlice->toggle());
    EXPECT_FALSE(onAlice->verified()) << "unmarking always succeeds";
    EXPECT_FALSE(contacts.verifiedKey.count("bob-peer-id"));
}

TEST_F(Verification, AMarkForAKeyThatMovedIsRefusedAndTheNewNumberShows) {
    const std::string alice = freshKeyHex();
    contacts.held["bob-peer-id"] = freshKeyHex();
    auto p = page(alice, "bob-peer-id");
    const std::string shown = p->shownNumber();
    contacts.held["bob-peer-id"] = freshKeyHex();  // moved, but the page has not read it yet
    test::runTask(p->toggle());
    EXPECT_FALSE(p->verified());
    EXPECT_FALSE(contacts.verifiedKey.count("bob-peer-id"));
    EXPECT_TRUE(p->newNumber());
    EXPECT_NE(p->shownNumber(), shown);
}

TEST_F(Verification, WithoutAKeyThereIsNoNumberAndNoButton) {
    auto p = page(freshKeyHex(), "carol-peer-id");
    EXPECT_TRUE(p->shownNumber().empty());
    EXPECT_NE(p->findChild<QWidget*>("noKeyYet"), nullptr);
    EXPECT_EQ(p->findChild<QWidget*>("verifyButton"), nullptr);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
}

TEST(SafetyNumberCard, GroupsTurnOneAfterAnotherAndBackAllAtOnce) {
    motion::setMotionStill(false);
    EXPECT_DOUBLE_EQ(SafetyNumberCard::groupT(0, 12, 0.45, false), 1.0);
    EXPECT_DOUBLE_EQ(SafetyNumberCard::groupT(11, 12, 0.45, false), 0.0);
    EXPECT_DOUBLE_EQ(SafetyNumberCard::groupT(11, 12, 0.3, true), 0.3);
    EXPECT_DOUBLE_EQ(SafetyNumberCard::groupT(11, 12, 1.0, false), 1.0);
}

}  // namespace
}  // namespace zenfa
