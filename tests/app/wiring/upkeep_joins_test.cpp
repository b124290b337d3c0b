// Heals and bundle-control frames joined to the running program: they come
// on the relay as bare events, through the receive pass, into the booted
// program's database and Signal layer. Alice (her own database and layer) is
// the contact whose side lost its session; carol is a stranger to the chat.
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/contacts/afresh.h"
#include "app/contacts/blocking.h"
#include "app/contacts/heal_frames.h"
#include "app/contacts/pq_restart_frames.h"
#include "app/db/key_store_call.h"
#include "app/db/rows/heal_rows.h"
#include "app/db/rows/signal_stores.h"
#include "app/pairing/app_state_pairing.h"
#include "app/signal/heal.h"
#include "app/wiring/app_state_upkeep.h"
#include "app/wiring/contact_joins.h"
#include "core/runtime/trace.h"
#include "signal_ffi/ls_readers.h"
#include "wiring_fixture.h"

namespace zenfa {
namespace {

class UpkeepJoinsTest : public WiringTest {
protected:
    UpkeepJoinsTest() { traceTo(f.root.file("trace.txt")); }
    ~UpkeepJoinsTest() override {
        if (HasFailure()) std::cerr << traced();
    }
    std::string traced() const {
        std::ifstream in(f.root.file("trace.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string aliceKey() const { return toHex(std::span<const std::uint8_t>(alice.xPub.data(), alice.xPub.size())); }
    // Alice is a contact whose frames come under her relay key.
    void aliceKnown() {
        boot();
        meetAlice();
        state->receive().peerOfKey[aliceKey()] = "alice";
    }
    std::int64_t count(const std::string& table, const std::string& where, const sql::Params& params = {}) {
        return awaitTask(everydayDb()->open())->scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where, params).asInt();
    }
    std::optional<LsBytes> myRecordOf(const std::string& peer) {
        RowSql sql(awaitTask(everydayDb()->open()));
        return LsSessionStore(sql, 0).load(peer);
    }
    LsBytes myIdentity() const { return SignalSession::global().identity().publicKey; }
    // One bare relay event through the receive pass, from `relayKey`.
    void arrive(const std::string& text, const std::string& relayKey) {
        awaitTask(state->receive().receiveRelayOne(text, relayKey, [] {}, std::nullopt));
        spinEvents(50ms);
    }
    LsBytes healFrom(test::Party& from, std::int64_t at, LsBytes to, std::optional<std::int64_t> since = std::nullopt) {
        return awaitTask(makeHeal(*from.layer, at, std::move(to), since));
    }
};

// Alice restored a backup: her heal rebuilds this side's session from her
// fresh prekeys, keeps a heal line, and the empty answer opens on her side.
TEST_F(UpkeepJoinsTest, AHealFromAContactRebuildsTheSessionKeepsALineAndIsAnswered) {
    aliceKnown();
    const std::optional<LsBytes> before = myRecordOf("alice");
    ASSERT_TRUE(before);
    // Sent before her restore and never delivered: it goes again after the heal.
    queueText("lost-1", "did you get this?");
    awaitTask(everydayDb()->open())->execute("UPDATE messages SET sent = 1 WHERE msg_uid = 'lost-1'");
    const std::int64_t day = clock.nowMs() / 3'600'000 / 24 * 24 - 48;
    const std::string frame = healWire(healFrom(alice, clock.nowMs(), myIdentity(), day));
    arrive(frame, aliceKey());

    EXPECT_EQ(count("heal_lines", "peer = 'alice' AND kind = 1 AND held = 0"), 1);
    EXPECT_NE(myRecordOf("alice"), before);
    EXPECT_TRUE(awaitTask(everydayDb()->alreadySeen(seenHash(frame))));
    ASSERT_FALSE(wires.empty());
    EXPECT_EQ(routes.front(), "relay");
    // Alice reads the answer with the prekeys her heal carried.
    const std::string answerWire = wires.front();
    wires.erase(wires.begin());
    routes.erase(routes.begin());
    const wire::UnwrappedMessage answer = wire::unwrapMessage(aliceOpens(answerWire));
    EXPECT_EQ(answer.text, "");
    EXPECT_NE(traced().find("heal: session rebuilt for alice (restored=true)"), std::string::npos);
    EXPECT_TRUE(drive([&] { return sentOf(*everydayDb(), "lost-1") == 1 && !wires.empty(); }, 30s));
    EXPECT_EQ(uidsAliceGot(), std::vector<std::string>{"lost-1"});
}

// Every heal that must not be taken changes nothing: no line, no answer and
// the session as it was; each still counts as seen.
TEST_F(UpkeepJoinsTest, ForgedTruncatedExpiredReplayedOrStrangersHealsChangeNothing) {
    aliceKnown();
    test::Party carol{"carol"};
    const std::int64_t now = clock.nowMs();
    const LsBytes good = healFrom(alice, now, myIdentity());
    LsBytes truncated = good;
    truncated.resize(good.size() / 2);
    struct Case {
        std::string name, text, relayKey, note;
    } cases[] = {
        {"truncated", healWire(truncated), aliceKey(), "heal: refused by the parser"},
        {"forged by carol", healWire(healFrom(carol, now, myIdentity())), aliceKey(), "heal: refused (HealRefused.notTheirs)"},
        {"meant for carol", healWire(healFrom(alice, now, carol.layer->identity().publicKey)), aliceKey(),
         "heal: refused (HealRefused.notMine)"},
        {"sixteen days old", healWire(healFrom(alice, now - 16 * 24 * 3'600'000LL, myIdentity())), aliceKey(),
         "heal: refused (HealRefused.stale)"},
        {"from an unknown relay key", healWire(healFrom(alice, now, myIdentity())),
         toHex(std::span<const std::uint8_t>(carol.xPub.data(), carol.xPub.size())), ""},
    };
    const std::optional<LsBytes> before = myRecordOf("alice");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arrive(c.text, c.relayKey);
        EXPECT_EQ(count("heal_lines", "1"), 0);
        EXPECT_TRUE(wires.empty());
        EXPECT_EQ(myRecordOf("alice"), before);
        EXPECT_TRUE(awaitTask(everydayDb()->alreadySeen(seenHash(c.text))));
        if (!c.note.empty()) {
            EXPECT_NE(traced().find(c.note), std::string::npos);
        }
    }

    // The good one is taken once; the same body again (in another wire text)
    // is set aside within ten minutes, and refused by its nonce after.
    arrive(healWire(good), aliceKey());
    ASSERT_EQ(count("heal_lines", "1"), 1);
    const std::optional<LsBytes> taken = myRecordOf("alice");
    const std::string again = "{\"vesk_ctl\": \"heal\", \"b\": \"" + toBase64(good) + "\"}";
    const std::string later = "{\"b\": \"" + toBase64(good) + "\", \"vesk_ctl\": \"heal\"}";
    ASSERT_TRUE(healOfWire(again) && healOfWire(later));
    arrive(again, aliceKey());
    clock.advance(std::chrono::minutes(11));
    arrive(later, aliceKey());
    EXPECT_EQ(count("heal_lines", "1"), 1);
    EXPECT_EQ(myRecordOf("alice"), taken);
    EXPECT_EQ(count("heal_nonces", "peer = 'alice'"), 1);
}

// A verified contact's heal holds its sends until the user lets them go.
TEST_F(UpkeepJoinsTest, AVerifiedContactsHealIsHeldUntilReleased) {
    aliceKnown();
    awaitTask(everydayDb()->open())
        ->execute("UPDATE contacts SET verified = 1, verified_key = lower(xpub) WHERE vesk_id = 'alice'");
    arrive(healWire(healFrom(alice, clock.nowMs(), myIdentity())), aliceKey());
    EXPECT_EQ(count("heal_lines", "peer = 'alice' AND kind = 2 AND held = 1"), 1);
    EXPECT_EQ(awaitTask(currentSession()->heldPeers()), std::set<std::string>{"alice"});

    awaitTask(state->contactJoins().releaseHealHold("alice"));
    EXPECT_EQ(count("heal_lines", "peer = 'alice' AND held = 1"), 0);
    EXPECT_TRUE(awaitTask(currentSession()->heldPeers()).empty());
}

// A contact that lost this side's session offers its bundle and asks for
// ours: the session is built from it, the bundle kept, and ours goes back.
TEST_F(UpkeepJoinsTest, ABundleControlFrameAskingForOursBuildsTheSessionAndAnswers) {
    aliceKnown();
    {
        RowSql sql(awaitTask(everydayDb()->open()));
        LsSessionStore(sql, 0).remove("alice");
        LsIdentityStore(sql, 0).removePeerIdentity("alice");
    }
    const std::string card = alice.card();
    const std::string carolKey(64, 'c');
    struct Case {
        std::string name, text, relayKey;
        bool builds;
    } cases[] = {
        {"without from", "{\"vesk_ctl\":\"bundle\",\"bundle\":\"" + card + "\",\"want\":true}", aliceKey(), false},
        {"under another relay key", bundleCtlText("alice", card, false), carolKey, false},
        {"naming another identity", bundleCtlText("alice", test::Party("carol").card(), true), aliceKey(), false},
        {"asking", bundleCtlText("alice", card, true), aliceKey(), true},
        // The session is held now: a second offer is refused.
        {"while a session is held", bundleCtlText("alice", card, true) + " ", aliceKey(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<LsBytes> before = myRecordOf("alice");
        arrive(c.text, c.relayKey);
        EXPECT_EQ(myRecordOf("alice").has_value(), c.builds);
        if (before) {
            EXPECT_EQ(myRecordOf("alice"), before);
        }
        EXPECT_TRUE(awaitTask(everydayDb()->alreadySeen(seenHash(c.text))));
    }
    EXPECT_NE(traced().find("bundle ctl: xpub mismatch for alice, dropped"), std::string::npos);
    EXPECT_NE(traced().find("bundle ctl: identity mismatch for alice, dropped"), std::string::npos);
    EXPECT_NE(traced().find("bundle ctl: a session is held with alice, refused"), std::string::npos);
    EXPECT_EQ(count("contacts", "vesk_id = 'alice' AND peer_bundle = ?", {card}), 1);
    // Our bundle went back once, not asking for hers.
    std::vector<Json> answers;
    for (const std::string& w : wires) {
        const Json frame = Json::parse(w, nullptr, false);
        if (frame.is_object() && frame.value("vesk_ctl", "") == "bundle") answers.push_back(frame);
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["want"], false);
    EXPECT_EQ(answers[0]["from"], state->myId);
    // Alice builds her side from it and this side opens what she seals.
    awaitTask(alice.layer->processBundle(kMe, awaitTask(alice.layer->cardBundle(answers[0]["bundle"]))));
    EXPECT_EQ(openHere(awaitTask(alice.layer->encryptTo(kMe, "after the heal"))), "after the heal");
}

// First contacts opened but not filed are kept for the retry rounds; a new
// identity forgets them and sets the cut that trims a vault shown later.
TEST_F(UpkeepJoinsTest, FirstContactsAreKeptForgottenAndTrimmedByTheCut) {
    boot();
    AppStatePairing& pairing = state->pairing();
    const auto& keep = state->receive().hooks.keepFirst;
    ASSERT_TRUE(keep);
    EXPECT_FALSE(awaitTask(keep("h-none", "cipher", std::nullopt)));
    EXPECT_EQ(count("first_kept", "1"), 0);

    wire::UnwrappedMessage env;
    env.msgUid = "u1";
    pairing.firstOpens.put("h1", FirstOpen{"dora", "plain", env});
    EXPECT_TRUE(awaitTask(keep("h1", "cipher-1", wire::Reached{5, 9})));
    EXPECT_EQ(count("first_kept", "hash = 'h1' AND peer = 'dora' AND uid = 'u1' AND opened_id = 'dora' AND "
                                  "opened_plain = 'plain' AND reached_from = 5 AND reached_until = 9"),
              1);

    // A new identity (or invite address) forgets them all and writes the cut.
    awaitTask(pairing.forgetAllFirst());
    EXPECT_EQ(count("first_kept", "1"), 0);
    const std::optional<std::string> cut = awaitTask(keyStoreRead("first_kept_cut"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(*cut, std::to_string(clock.nowMs()));

    // A vault shut at the time drops what it kept before the cut when shown.
    VeskDb& vault = openVault();
    const std::int64_t cutAt = std::stoll(*cut);
    EXPECT_TRUE(awaitTask(vault.keepFirst("old", "c-old", cutAt - 1, std::nullopt, "", std::nullopt, std::nullopt)));
    EXPECT_TRUE(awaitTask(vault.keepFirst("new", "c-new", cutAt + 1, std::nullopt, "", std::nullopt, std::nullopt)));
    awaitTask(pairing.trimFirstIn(vault));
    std::vector<std::string> left;
    for (const FirstKept& k : awaitTask(vault.firstKept())) left.push_back(k.hash);
    EXPECT_EQ(left, std::vector<std::string>{"new"});
}

// Listening follows the contact: one without a stored key gets its
// session's, a blocked one is listened on only while its block span still
// listens (15 days), and unblocking listens again.
TEST_F(UpkeepJoinsTest, ListeningOnAContactFollowsItsKeyAndItsBlock) {
    boot();
    meetAlice();
    auto& index = state->receive().peerOfKey;
    auto exec = [&](const std::string& text) { awaitTask(everydayDb()->open())->execute(text); };
    exec("UPDATE contacts SET xpub = '' WHERE vesk_id = 'alice'");
    awaitTask(state->contactJoins().subscribePeer("alice"));
    EXPECT_EQ(count("contacts", "vesk_id = 'alice' AND lower(xpub) = ?", {aliceKey()}), 1);
    ASSERT_TRUE(index.contains(aliceKey()));
    EXPECT_EQ(index.at(aliceKey()), "alice");

    awaitTask(state->upkeep().blocking()->block("alice"));
    index.clear();
    awaitTask(state->contactJoins().subscribePeer("alice"));
    EXPECT_TRUE(index.contains(aliceKey())) << "a fresh block still listens";
    index.clear();
    exec("UPDATE block_spans SET from_at = from_at - 16 * 86400000, listen_from = NULL WHERE peer_id = 'alice'");
    awaitTask(state->contactJoins().subscribePeer("alice"));
    EXPECT_FALSE(index.contains(aliceKey())) << "an old block does not";

    awaitTask(state->upkeep().blocking()->unblock("alice"));
    EXPECT_TRUE(index.contains(aliceKey()));
}

// A block lets go of the hellos of the peer's key, and of nobody else's.
TEST_F(UpkeepJoinsTest, ABlockDropsTheHellosOfThePeersKey) {
    boot();
    meetAlice();
    auto db = awaitTask(everydayDb()->open());
    // Hello rows name the peer by its identity key: "05" and the key.
    const std::string hers = "05" + aliceKey(), other = "05" + std::string(64, 'e');
    for (const std::string& peer : {hers, other})
        db->execute("INSERT INTO hellos (ident, way, peer, invite_id, at) VALUES (0, 'in', ?, 'inv', 1)", {peer});
    awaitTask(state->upkeep().blocking()->block("alice"));
    EXPECT_EQ(count("hellos", "peer = ?", {hers}), 0) << traced();
    EXPECT_EQ(count("hellos", "peer = ?", {other}), 1);
}

// Giving a name back lets go of the Signal session and the identity key
// kept for it, so another key can take the name afresh.
TEST_F(UpkeepJoinsTest, ReleasingANameForgetsItsSessionAndIdentityKey) {
    aliceKnown();
    ASSERT_TRUE(myRecordOf("alice"));
    awaitTask(SignalSession::global().sessionIdentity("alice"));
    ASSERT_EQ(count("peer_identities", "address = 'alice'"), 1);
    awaitTask(state->upkeep().blocking()->releaseName("alice"));
    EXPECT_FALSE(myRecordOf("alice")) << traced();
    EXPECT_EQ(count("peer_identities", "address = 'alice'"), 0);
}

// The moved marker is kept in the preferences and followed by the state the
// root gate reads; the backup's keys are the booted identity's until a
// restore replaces them.
TEST_F(UpkeepJoinsTest, TheMovedMarkerAndTheBackupKeysFollowTheState) {
    boot();
    ContactJoins& joins = state->contactJoins();
    auto movedAt = [] { return preferencesStore()->read("moved.at"); };
    const std::int64_t markedAt = clock.nowMs();
    joins.markMoved();
    EXPECT_TRUE(state->moved);
    EXPECT_FALSE(state->movedRead);
    ASSERT_TRUE(drive([&] { return movedAt().has_value(); }, 10s));
    EXPECT_EQ(*movedAt(), std::to_string(markedAt));
    joins.keepMovedToRead();
    EXPECT_TRUE(state->moved && state->movedRead);
    joins.unmarkMoved();
    EXPECT_FALSE(state->moved || state->movedRead);
    EXPECT_TRUE(drive([&] { return !movedAt().has_value(); }, 10s));

    const MainKeys keys = joins.mainKeysForBackup();
    EXPECT_EQ(keys.xPriv, state->engine().myXPrivkey());
    EXPECT_EQ(keys.edPriv.size(), state->engine().myEdPrivkey().size());
    joins.mainKeysReplaced();
    EXPECT_FALSE(state->mainKeys);
    try {
        joins.mainKeysForBackup();
        ADD_FAILURE() << "keys handed out after a restore replaced them";
    } catch (const IdentityStateError& e) {
        EXPECT_STREQ(e.what(), "no identity yet");
    }
}

// Introducing two contacts sends each the other's card under its session; a
// blocked one gets nothing, and neither does the other.
TEST_F(UpkeepJoinsTest, IntroducingSendsEachContactTheOthersCard) {
    boot();
    meetAlice();
    test::Party carol{"carol"};
    SignalSession& me = SignalSession::global();
    awaitTask(carol.layer->processBundle(kMe, awaitTask(carol.layer->cardBundle(awaitTask(me.makeBundleB64())))));
    const std::string carolKey = toHex(std::span<const std::uint8_t>(carol.xPub.data(), carol.xPub.size()));
    {
        auto sealed = fromBase64(awaitTask(carol.layer->encryptTo(kMe, "hi")));
        awaitTask(me.open("carol", (*sealed)[0], LsBytes(sealed->begin() + 1, sealed->end())));
        awaitTask(everydayDb()->open())
            ->execute("INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired, accepted) "
                      "VALUES ('carol', 'carol.onion', ?, 1, 1, 1, 1)",
                      {carolKey});
    }
    const auto sent = awaitTask(state->contactJoins().introduce("alice", "carol", "  met at the lake "));
    EXPECT_EQ(sent, std::make_pair(true, true));
    ASSERT_EQ(wires.size(), 2u);
    std::map<std::string, wire::IntroFrame> got;  // who opened which card
    for (const std::string& w : wires) {
        auto bytes = fromBase64(w);
        ASSERT_TRUE(bytes && !bytes->empty());
        const LsBytes body(bytes->begin() + 1, bytes->end());
        for (test::Party* who : {&alice, &carol}) {
            try {
                const LsBytes plain = awaitTask(who->layer->open(kMe, (*bytes)[0], body));
                const auto env = wire::unwrapMessage(std::string(plain.begin(), plain.end()));
                ASSERT_TRUE(env.intro);
                got[who->name] = *env.intro;
            } catch (const std::exception&) {
            }
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got["alice"].id, "carol");
    EXPECT_EQ(got["alice"].xPub, carolKey);
    EXPECT_EQ(got["alice"].onion, "carol.onion");
    EXPECT_EQ(got["alice"].name, "met at the lake");
    EXPECT_EQ(got["carol"].id, "alice");
    EXPECT_EQ(got["carol"].xPub, aliceKey());

    wires.clear();
    awaitTask(state->upkeep().blocking()->block("carol"));
    EXPECT_EQ(awaitTask(state->contactJoins().introduce("alice", "carol", "")), std::make_pair(false, false));
    EXPECT_TRUE(wires.empty());
}

// This side came back from a backup: the sessions it restored are asked to
// start afresh by a heal that names the day to send again from, and the
// contact that takes it reaches this side under a new session.
TEST_F(UpkeepJoinsTest, ARestoreStartsAfreshWithAHealTheContactCanTake) {
    aliceKnown();
    SignalSession& me = SignalSession::global();
    const std::int64_t restoredFrom = clock.nowMs() - 3 * 86'400'000LL;
    awaitTask(me.markRestored(restoredFrom));
    ASSERT_TRUE(awaitTask(me.sealsOnRestored("alice")));
    // Her app announces no capabilities: the chat waits for her update.
    EXPECT_TRUE(awaitTask(state->contactJoins().pausedForUpdate("alice")));
    awaitTask(everydayDb()->open())->execute("UPDATE contacts SET caps = 'heal' WHERE vesk_id = 'alice'");
    EXPECT_FALSE(awaitTask(state->contactJoins().pausedForUpdate("alice")));

    awaitTask(state->upkeep().afresh()->askAfresh());
    std::optional<LsBytes> body;
    for (const std::string& w : wires)
        if (auto b = healOfWire(w)) body = b;
    ASSERT_TRUE(body) << "no heal went to alice";
    const LsHeal heal = alice.layer->lib().parseHeal(lsSpan(*body));
    EXPECT_FALSE(checkHeal(heal, lsSpan(me.identity().publicKey), std::nullopt, lsSpan(alice.layer->identity().publicKey),
                           clock.nowMs(), std::nullopt));
    EXPECT_TRUE(heal.since);
    EXPECT_EQ(heal.sinceHour % 24, 0u);
    EXPECT_LE(std::int64_t(heal.sinceHour) * 3'600'000, clock.nowMs());

    // A second round within its gap asks nobody again.
    wires.clear();
    awaitTask(state->upkeep().afresh()->askAfresh());
    EXPECT_TRUE(wires.empty());

    // Alice takes the heal: what she seals now opens on this side.
    awaitTask(alice.layer->processBundle(kMe, heal.block.bundle));
    EXPECT_EQ(openHere(awaitTask(alice.layer->encryptTo(kMe, "afresh"))), "afresh");
}

// What a contact sends the contacts layer comes to it through the arrival
// pass: an introduction card files the one introduced as vouched for, and an
// ask to restart the session post-quantum reaches the restart desk (which
// refuses it here: this pair already has what the ask would give).
TEST_F(UpkeepJoinsTest, AnIntroductionAndARestartAskFromAContactReachTheContactsLayer) {
    aliceKnown();
    wire::IntroFrame card;
    card.id = "dune-cedar-lantern";
    card.onion = "dave.onion";
    card.xPub = std::string(64, 'd');
    card.name = "from the choir";
    wire::WrapOptions options;
    options.msgUid = "in-intro";
    options.intro = card;
    options.writtenAt = clock.nowMs();
    const std::string introduced = awaitTask(alice.layer->encryptTo(kMe, wire::wrapMessage("", options)));
    awaitTask(state->boot().steps().receiveOnion({introduced}));
    spinEvents(50ms);
    EXPECT_EQ(count("vouches", "vesk_id = ? AND voucher_id = 'alice'", {card.id}), 1) << traced();

    const std::vector<std::uint8_t> bundle(40, 7);
    const std::string ask = awaitTask(alice.layer->encryptTo(kMe, pqRestartFrame({}, bundle, clock.nowMs())));
    awaitTask(state->boot().steps().receiveOnion({ask}));
    spinEvents(50ms);
    EXPECT_NE(traced().find("pq restart: refused from a peer"), std::string::npos);
}

}  // namespace
}  // namespace zenfa
