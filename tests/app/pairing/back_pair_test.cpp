// A stranger's first message, two parties each with a real database and
// Signal layer: Bob meets Alice from her card and writes first; Alice's
// pairing side opens the prekey message into a session under Bob's id,
// files him as a request and hands the text on. Refused senders leave no
// session and no row; an opened form that could not be filed is filed on
// the next try without opening the cipher again.
#include <sodium.h>

#include <algorithm>

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/hellos_in.h"
#include "app/contacts/invite_format.h"
#include "app/db/rows/row_sql.h"
#include "app/db/rows/row_value.h"
#include "app/db/rows/signal_stores.h"
#include "app/pairing/app_state_pairing.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/receive_errors.h"
#include "app/signal/signal_fixture.h"
#include "core/wire/envelope.h"
#include "core/wire/routing.h"

namespace zenfa::test {
namespace {

struct Arrival {
    std::string peer, text;
};

class BackPair : public TwoParties {
protected:
    ContactDoor door;
    ContactSeal seal{door};
    AppStatePairing pairing;
    std::map<std::string, std::string> tags;
    std::vector<Arrival> arrivals;
    std::vector<std::string> words;
    int opens = 0;
    std::function<void()> beforeApply = [] {};

    const std::string bobEd = std::string(64, 'e');
    const std::string bobId = "bob-id";
    std::string bobX;

    BackPair() {
        bobX = keyHexOf(lsSpan(bob.layer->identity().publicKey));
        door.ports.liveDb = [this] { return alice.db.get(); };
        seal.ports.liveDb = door.ports.liveDb;
        seal.ports.mainSignal = [this] { return alice.layer.get(); };
        PairingPorts& p = pairing.ports;
        p.signal = [this] { return alice.layer.get(); };
        p.liveDb = door.ports.liveDb;
        p.decrypt = [this](std::string address, std::string cipher) {
            ++opens;
            return seal.signalDecrypt(std::move(address), std::move(cipher));
        };
        p.idFromEdPub = [this](const std::string& ed) { return ed == bobEd ? bobId : "id-of-" + ed.substr(0, 4); };
        p.keyBlockedHere = [this](std::string key) -> QCoro::Task<bool> { co_return blocked.contains(key); };
        p.keyBlockedLive = p.keyBlockedHere;
        p.boundIdentity = [](std::string) -> QCoro::Task<std::optional<Bytes>> { co_return std::nullopt; };
        p.tagPeers = [this] { return &tags; };
        p.apply = [this](std::string peer, wire::UnwrappedMessage env, std::string, Reach) -> QCoro::Task<RouteTo> {
            beforeApply();
            arrivals.push_back({peer, env.text});
            co_return RouteTo::everyday;
        };
        p.now = [] { return std::int64_t{1'000}; };
        wire::firstFails().clear();
        wire::firstFails().listener = [this](const std::string& word) { words.push_back(word); };
    }
    ~BackPair() override { wire::firstFails().listener = nullptr; }

    // Bob's first message to Alice, from her card.
    std::string bobWrites(const std::string& text, std::optional<std::string> ed = std::nullopt,
                          std::optional<std::string> id = std::nullopt) {
        bob.meet(alice);
        wire::WrapOptions options;
        options.sender = wire::SenderInfo{id.value_or(bobId), ed.value_or(bobEd), "bob.onion", bobX, std::nullopt};
        options.msgUid = "uid-" + text;
        return bob.seal(alice, wire::wrapMessage(text, options));
    }
    std::optional<BackPaired> backPair(const std::string& cipher, std::optional<InviteAnswer> v4 = std::nullopt) {
        return awaitTask(pairing.backPairFromCipher(cipher, std::nullopt, std::move(v4)));
    }
    std::string refusal(const std::string& cipher, std::optional<InviteAnswer> v4 = std::nullopt) {
        try {
            backPair(cipher, std::move(v4));
        } catch (const FirstRefused& refused) {
            return refused.reason;
        }
        return "";
    }
    bool sessionAt(const std::string& address) { return awaitTask(alice.layer->hasSession(address)); }

    std::set<std::string> blocked;
};

TEST_F(BackPair, AFirstMessageIsFiledAsARequestUnderTheSendersIdWithItsText) {
    const std::string cipher = bobWrites("hello alice");
    const auto paired = backPair(cipher);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->peer, bobId);
    EXPECT_EQ(paired->route, RouteTo::everyday);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].peer, bobId);
    EXPECT_EQ(arrivals[0].text, "hello alice");

    const auto row = awaitTask(alice.db->getContact(bobId));
    ASSERT_TRUE(row);
    EXPECT_EQ(rowInt(*row, "accepted"), 0);
    EXPECT_EQ(rowTextOr(*row, "xpub"), bobX);
    EXPECT_EQ(tags[bobX], bobId);

    // The session is kept under Bob's id, and the scratch address holds nothing.
    EXPECT_TRUE(sessionAt(bobId));
    EXPECT_FALSE(sessionAt(kPendingBackPair));
    EXPECT_EQ(alice.count("peer_identities", "address = ?", {std::string(kPendingBackPair)}), 0);
    // Alice answers over the new session and Bob reads her.
    EXPECT_EQ(bob.open(alice, awaitTask(alice.layer->encryptTo(bobId, "hi bob"))), "hi bob");

    // A later message of the settled session is no first contact: nothing
    // opens it at the scratch address, and nothing is filed.
    const std::string later = bob.seal(alice, wire::wrapMessage("later"));
    EXPECT_FALSE(backPair(later));
    EXPECT_EQ(arrivals.size(), 1u);
    EXPECT_FALSE(sessionAt(kPendingBackPair));
}

TEST_F(BackPair, RefusedSendersLeaveNoSessionAndNoRequest) {
    struct Case {
        const char* name;
        std::optional<std::string> ed, id;
        bool blockBob;
        const char* reason;
    };
    const Case cases[] = {
        {"no Ed25519 key", std::string(), std::nullopt, false, "shape"},
        {"an id not derived from the key", std::nullopt, std::string("someone-else"), false, "id"},
        {"a key blocked here", std::nullopt, std::nullopt, true, "blocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blocked.clear();
        if (c.blockBob) blocked.insert(bobX);
        const std::string cipher = bobWrites("knock", c.ed, c.id);
        EXPECT_EQ(refusal(cipher), c.reason);
        EXPECT_FALSE(sessionAt(kPendingBackPair));
        EXPECT_FALSE(sessionAt(bobId));
        EXPECT_FALSE(awaitTask(alice.db->getContact(bobId)));
        EXPECT_TRUE(arrivals.empty());
    }
}

TEST_F(BackPair, AnInviteAnswerIsSpentBeforeItsSenderIsChecked) {
    const std::string cipher = bobWrites("knock", std::nullopt, std::string("someone-else"));
    int spent = 0;
    InviteAnswer answer{0, std::string(32, 'a'), [&]() -> QCoro::Task<void> {
                            ++spent;
                            co_return;
                        }};
    EXPECT_EQ(refusal(cipher, answer), "id");
    EXPECT_EQ(spent, 1);
    EXPECT_FALSE(sessionAt(kPendingBackPair));
}

TEST_F(BackPair, AMessageMadeForMyInviteKeysIsRefusedOffTheInviteRoad) {
    const std::string cipher = bobWrites("knock");
    // Alice's invite names the signed prekey Bob's message was made for.
    const auto wire = fromBase64(cipher);
    const auto info = alice.layer->lib().preKeyMessageInfo(std::span<const std::uint8_t>(wire->data() + 1, wire->size() - 1));
    RowSql(awaitTask(alice.db->open())).exec(
        "INSERT INTO invites (ident, id, kind, issued, expires, spk_id, link) VALUES (0, ?, 'main', 0, 0, ?, x'00')",
        {std::string(32, 'a'), static_cast<std::int64_t>(info.signedPreKeyId)});
    EXPECT_EQ(refusal(cipher), "invite");
    EXPECT_EQ(opens, 0);
    const auto answer = awaitTask(pairing.inviteAnswerOf(cipher));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->inviteId, std::string(32, 'a'));
}

TEST_F(BackPair, AFormOpenedButNotFiledIsFiledOnTheNextTryWithoutOpeningAgain) {
    const std::string cipher = bobWrites("hello alice");
    bool failOnce = true;
    beforeApply = [&] {
        if (std::exchange(failOnce, false)) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(backPair(cipher), std::runtime_error);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(pairing.firstOpens.size(), 1u);
    EXPECT_TRUE(arrivals.empty());

    const auto paired = backPair(cipher);
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->peer, bobId);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(pairing.firstOpens.size(), 0u);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].text, "hello alice");
}

TEST_F(BackPair, ASecondCopyWhileTheFirstRunsIsRefusedAtOnce) {
    const std::string cipher = bobWrites("hello alice");
    std::string second;
    beforeApply = [&] {
        try {
            awaitTask(pairing.backPairFromCipher(cipher, std::nullopt));
        } catch (const std::exception& e) {
            second = e.what();
        }
    };
    ASSERT_TRUE(backPair(cipher));
    EXPECT_EQ(second, "back-pair: a copy in hand");
    EXPECT_EQ(opens, 1);
}

// An opened first contact that could not be filed waits in the database for
// the retry rounds: a hidden peer is not named there, and a full table keeps
// nothing and says so.
TEST_F(BackPair, AnOpenedFormIsKeptForTheRoundsWithoutNamingAHiddenPeer) {
    std::vector<std::int64_t> due;
    pairing.ports.firstDueAt = [&](std::int64_t at) { due.push_back(at); };
    pairing.ports.route = [](const std::string& peer) { return peer == "hid" ? RouteTo::vault : RouteTo::everyday; };
    wire::UnwrappedMessage env;
    env.msgUid = "u";
    pairing.firstOpens.put("h-seen", FirstOpen{"seen", "plain", env});
    pairing.firstOpens.put("h-hid", FirstOpen{"hid", "plain", env});
    EXPECT_FALSE(awaitTask(pairing.keepFirst("h-none", "c", std::nullopt)));
    EXPECT_TRUE(awaitTask(pairing.keepFirst("h-seen", "c1", std::nullopt)));
    EXPECT_TRUE(awaitTask(pairing.keepFirst("h-hid", "c2", std::nullopt)));
    EXPECT_EQ(alice.count("first_kept", "hash = 'h-seen' AND peer = 'seen'"), 1);
    EXPECT_EQ(alice.count("first_kept", "hash = 'h-hid' AND peer = '' AND opened_id = 'hid'"), 1);
    EXPECT_EQ(due, (std::vector<std::int64_t>{61'000, 61'000}));

    // 64 rows fill the table: the next one is not kept.
    for (int i = 0; i < 62; ++i)
        awaitTask(alice.db->keepFirst("f" + std::to_string(i), "c", 1'000, std::nullopt, "p" + std::to_string(i / 10),
                                    std::nullopt, std::nullopt));
    pairing.firstOpens.put("h-late", FirstOpen{"late", "plain", env});
    EXPECT_FALSE(awaitTask(pairing.keepFirst("h-late", "c3", std::nullopt)));
    EXPECT_EQ(alice.count("first_kept", "hash = 'h-late'"), 0);
    EXPECT_EQ(words, std::vector<std::string>{"full"});
}

// Retry rounds over the kept first contacts: a due one goes through the
// receive path with its opened form and is let go, one not due waits for its
// time (unless the round is full), a failing one is tried again later, and
// one older than 14 days is buried as expired.
TEST_F(BackPair, RetryRoundsFileDueFramesRetryFailuresAndBuryExpiredOnes) {
    std::int64_t now = 20 * 86'400'000LL;
    pairing.ports.now = [&] { return now; };
    std::vector<std::string> received;
    std::vector<std::int64_t> due;
    pairing.ports.firstDueAt = [&](std::int64_t at) { due.push_back(at); };
    pairing.ports.receiveAgain = [&](std::string cipher, Reach) -> QCoro::Task<void> {
        // The opened form is there to file, so the frame is not opened again.
        if (cipher != "c-fails") {
            EXPECT_NE(pairing.firstOpens.find(seenHash(cipher)), nullptr) << cipher;
        }
        received.push_back(cipher);
        if (cipher == "c-fails") throw std::runtime_error("not filed");
        co_return;
    };
    VeskDb& db = *alice.db;
    auto keep = [&](const std::string& cipher, std::int64_t at) {
        awaitTask(db.keepFirst(seenHash(cipher), cipher, at, FirstKept::Opened{"p", "{}"}, "p", std::nullopt,
                               std::nullopt));
    };
    keep("c-due", now - 120'000);
    keep("c-fails", now - 120'000);
    keep("c-later", now - 1'000);
    keep("c-old", now - 15 * 86'400'000LL);

    awaitTask(pairing.retryFirsts());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"c-due", "c-fails"}));
    std::map<std::string, FirstKept> left;
    for (const FirstKept& k : awaitTask(db.firstKept())) left[k.cipher] = k;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left["c-fails"].tries, 1);
    EXPECT_EQ(left["c-fails"].nextAt, now + 120'000);
    EXPECT_EQ(left["c-later"].tries, 0);
    EXPECT_TRUE(awaitTask(db.alreadySeen(seenHash("c-old"))));
    EXPECT_EQ(words, std::vector<std::string>{"expired"});
    // The next round is due when the waiting frame is.
    ASSERT_FALSE(due.empty());
    EXPECT_EQ(due.back(), left["c-later"].nextAt);

    // A full round tries every kept frame at once, due or not.
    received.clear();
    awaitTask(pairing.retryFirsts(true));
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<std::string>{"c-fails", "c-later"}));
    EXPECT_EQ(awaitTask(db.firstKept()).size(), 1u);
}

TEST(FirstRetryGap, DoublesFromAMinuteUpToSixHours) {
    EXPECT_EQ(firstRetryGap(0), 60'000);
    EXPECT_EQ(firstRetryGap(3), 8 * 60'000);
    EXPECT_EQ(firstRetryGap(9), 360 * 60'000);
    EXPECT_EQ(firstRetryGap(11), 360 * 60'000);
}

TEST(InviteOpenerSeed, OnlyAVouchedSeedOfTheNewestGenerationCounts) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const LsBytes identity(33, 0x05);
    const std::string invite(32, 'b');
    const LsBytes face = faceText(lsSpan(identity), *fromHex(invite));
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, face.data(), face.size(), sk);
    const std::string seed(64, '7'), good = toHex(sig);
    std::string bad = good;
    bad[0] = bad[0] == '0' ? '1' : '0';

    struct Case {
        const char* name;
        std::optional<std::int64_t> gen;
        std::optional<std::string> seed, ed, sig;
        bool has;
    };
    const Case cases[] = {
        {"no generation", std::nullopt, seed, std::nullopt, std::nullopt, false},
        {"an older generation", 3, seed, std::nullopt, std::nullopt, false},
        {"a short seed", 4, std::string(62, '7'), std::nullopt, std::nullopt, false},
        {"no Ed25519 key: as it is", 4, seed, std::nullopt, std::nullopt, true},
        {"signed by the key", 4, seed, toHex(std::span<const std::uint8_t>(pk, sizeof pk)), good, true},
        {"a wrong signature", 4, seed, toHex(std::span<const std::uint8_t>(pk, sizeof pk)), bad, false},
        {"no signature", 4, seed, toHex(std::span<const std::uint8_t>(pk, sizeof pk)), std::nullopt, false},
    };
    for (const Case& c : cases) {
        wire::UnwrappedMessage env;
        env.protoGen = c.gen;
        env.addrSeed = c.seed;
        env.senderEdPub = c.ed;
        env.faceSig = c.sig;
        const auto got = inviteOpenerSeed(env, lsSpan(identity), invite);
        EXPECT_EQ(got.has_value(), c.has) << c.name;
        if (got) {
            EXPECT_EQ(toHex(*got), seed) << c.name;
        }
    }
}

}  // namespace
}  // namespace zenfa::test
