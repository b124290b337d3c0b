// First contact between two parties, each with its own database and session
// layer: Bob answers Alice's invite with a hello behind its proof of work,
// Alice files it as a request, accepts it, and both hold a post-quantum
// session. Refused hellos leave nothing filed. Also the invite-tag frames
// and the let-ins of held messages.
#include "contact_fixture.h"

#include "app/contacts/contact_door.h"
#include "app/contacts/contact_requests.h"
#include "app/contacts/contact_seal.h"
#include "app/contacts/hellos_in.h"
#include "app/contacts/hellos_out.h"
#include "app/db/rows/row_sql.h"
#include "app/receive/app_state_receive.h"
#include "app/session/completer.h"
#include "core/wire/proof_of_work.h"
#include "core/wire/routing.h"

namespace zenfa::test {
namespace {

struct Side {
    Party& party;
    ContactDoor door;
    ContactSeal seal{door};
    HellosIn hellos{seal};
    ContactRequests requests{seal};
    std::vector<std::string> notes;

    explicit Side(Party& p) : party(p) {
        door.ports.liveDb = [this] { return party.db.get(); };
        seal.ports.liveDb = door.ports.liveDb;
        seal.ports.mainSignal = [this] { return party.layer.get(); };
        hellos.ports.liveDb = door.ports.liveDb;
        hellos.ports.signal = seal.ports.mainSignal;
        requests.ports.everydayDb = door.ports.liveDb;
        requests.ports.answerHello = [this](std::string peer) { return hellos.answerHello(peer); };
        auto note = [this](const std::string& text) { notes.push_back(text); };
        seal.ports.note = hellos.ports.note = requests.ports.note = note;
    }
    RowSql sql() { return RowSql(awaitTask(party.db->open())); }
};

class FirstContact : public TwoParties {
protected:
    const std::string sealKeyHex = std::string(64, 'c');
    Side aliceSide{alice}, bobSide{bob};
    std::vector<std::string> words;

    FirstContact() {
        wire::firstFails().clear();
        wire::firstFails().listener = [this](const std::string& word) { words.push_back(word); };
        aliceSide.hellos.ports.helloSealPk = [this](std::int32_t, const std::string& keyHex) {
            return keyHex == keyHexOf(lsSpan(bob.layer->identity().publicKey)) ? sealKeyHex
                                                                               : std::string("error: unknown");
        };
        aliceSide.hellos.ports.v4Fields = [this](const LsInvite&) {
            return std::optional<std::vector<std::pair<std::string, std::string>>>(
                {{"id", "bob"}, {"xpub", keyHexOf(lsSpan(bob.layer->identity().publicKey))}});
        };
    }
    ~FirstContact() override { wire::firstFails().listener = nullptr; }

    InviteRow aliceInvite(const std::string& kind = "main") {
        return awaitTask(makeInvite(aliceSide.sql(), *alice.layer, fcPublic, kind));
    }
    MadeHello bobHello(const InviteRow& answers) {
        auto id = fromHex(answers.id);
        return awaitTask(makeHello(bobSide.sql(), *bob.layer, LsBytes(id->begin(), id->end()), std::nullopt, fcPublic,
                                   alice.layer->identity().publicKey));
    }
    static std::int64_t goodNonce(const LsBytes& hello) { return *wire::grindPow(helloPowSeed(lsSpan(hello))); }
    static std::int64_t badNonce(const LsBytes& hello) {
        std::int64_t n = 0;
        while (helloPowHolds(lsSpan(hello), n)) ++n;
        return n;
    }
    // Alice takes a hello; answers whether the completion ran.
    bool take(const InviteRow& row, const LsBytes& hello, std::int64_t nonce, const std::string& hash) {
        bool done = false;
        awaitTask(aliceSide.hellos.receiveHello(0, row, sealKeyHex, hello, nonce, hash, [&] { done = true; }));
        return done;
    }
    std::int64_t filed() { return alice.count("hellos", "way = 'in'") + alice.count("contacts"); }
};

TEST_F(FirstContact, AHelloBecomesARequestAndAcceptingStartsAPostQuantumSession) {
    const InviteRow invite = aliceInvite();
    const MadeHello made = bobHello(invite);
    ASSERT_TRUE(take(invite, made.hello, goodNonce(made.hello), "frame-1"));
    EXPECT_TRUE(words.empty());
    auto request = awaitTask(alice.db->getContact("bob"));
    ASSERT_TRUE(request);
    EXPECT_EQ(rowInt(*request, "accepted"), 0);
    EXPECT_EQ(alice.count("hellos", "way = 'in' AND invite_id = ?", {invite.id}), 1);
    EXPECT_EQ(alice.count("seen_msgs", "hash = 'frame-1'"), 1);
    EXPECT_TRUE(awaitTask(aliceSide.hellos.helloWaitsFrom(bob.layer->identity().publicKey)));

    // The same frame again is a replay: nothing more is filed, and no word.
    ASSERT_TRUE(take(invite, made.hello, goodNonce(made.hello), "frame-2"));
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(alice.count("hellos", "way = 'in'"), 1);

    awaitTask(alice.db->acceptRequest("bob"));
    awaitTask(aliceSide.requests.afterAccept("bob"));
    EXPECT_EQ(aliceSide.requests.acceptSteps().front(), "hello answered");
    EXPECT_EQ(alice.count("hellos", "way = 'in'"), 0);
    EXPECT_EQ(alice.count("hellos", "way = 'open' AND invite_id = ? AND once = 1", {made.invite.id}), 1);

    // Alice's first message opens Bob's side from his one-time invite.
    const SealResult sealed = awaitTask(aliceSide.seal.signalSeal("bob", "vesk/1:{\"m\":\"hi\"}"));
    EXPECT_TRUE(isPreKeyWire(sealed.cipher));
    EXPECT_EQ(awaitTask(bobSide.seal.signalDecrypt("alice", sealed.cipher, true)), "vesk/1:{\"m\":\"hi\"}");
    for (auto [layer, peer] : {std::pair<SignalSession*, std::string>{alice.layer.get(), "bob"},
                               std::pair<SignalSession*, std::string>{bob.layer.get(), "alice"}}) {
        auto info = awaitTask(layer->sessionInfo(peer));
        ASSERT_TRUE(info && info->current) << peer;
        EXPECT_GT(info->current->version, 3u) << peer;
    }
}

TEST_F(FirstContact, AnOwedHelloGoesOutAndTheFirstAnswerCarriesTheOpenerFields) {
    // Bob pasted Alice's link: he owes her a hello to her first-contact address.
    const std::string aliceX = keyHexOf(lsSpan(alice.layer->identity().publicKey));
    awaitTask(bob.db->upsertContact("alice", "", aliceX, 1));
    HellosOut bobOut{bobSide.seal};
    bobOut.ports.liveDb = [this] { return bob.db.get(); };
    bobOut.ports.signal = [this] { return bob.layer.get(); };
    bobOut.ports.inviteFace = [] { return std::optional<InviteFace>(testFace()); };
    bobOut.ports.fcKey = fcPublic;
    std::vector<std::string> sentTo;
    bobOut.ports.sendHello = [&](std::string peer, std::string fc, std::string text) -> QCoro::Task<std::string> {
        sentTo.push_back(peer + " " + fc);
        EXPECT_EQ(text.size(), kHelloWireLength);
        TaggedFrame frame;
        frame.road = Road::hello;
        frame.helloKey = sealKeyHex;
        frame.hello = text;
        frame.hash = "relay-hello";
        auto taking = aliceSide.hellos.receiveRelayHello(frame);
        co_await std::move(taking);
        co_return "ok";
    };
    awaitTask(bobSide.hellos.wantHello(LsBytes(16, 0), "alice-fc", alice.layer->identity().publicKey));
    awaitTask(bobOut.sendHellosOwed());
    EXPECT_EQ(sentTo, (std::vector<std::string>{aliceX + " alice-fc"}));
    EXPECT_EQ(bob.count("hellos", "way = 'want'"), 0);
    EXPECT_EQ(bob.count("hellos", "way = 'out'"), 1);
    EXPECT_TRUE(words.empty());
    ASSERT_TRUE(awaitTask(alice.db->getContact("bob")));

    // Alice accepts; her first message carries the version-4 opener fields.
    HellosOut aliceOut{aliceSide.seal};
    aliceOut.ports.liveDb = [this] { return alice.db.get(); };
    aliceOut.ports.signal = [this] { return alice.layer.get(); };
    aliceSide.seal.ports.openerFields = [&](std::string peer, std::string text, std::int64_t) {
        return aliceOut.v4OpenerFields(peer, text);
    };
    awaitTask(alice.db->acceptRequest("bob"));
    awaitTask(aliceSide.requests.afterAccept("bob"));
    const SealResult sealed = awaitTask(aliceSide.seal.signalSeal("bob", "vesk/1:{\"m\":\"hi\"}"));
    auto opened = awaitTask(bobSide.seal.signalDecrypt("alice", sealed.cipher, true));
    ASSERT_TRUE(opened);
    const Json envelope = Json::parse(opened->substr(7));
    EXPECT_EQ(envelope["m"], "hi");
    EXPECT_EQ(envelope["pg"], 4);
    EXPECT_EQ(envelope["as"].get<std::string>().size(), 64u);
}

TEST_F(FirstContact, RefusedHellosFileNothing) {
    const InviteRow invite = aliceInvite();
    const InviteRow spent = [&] {
        InviteRow row = aliceInvite("one_time");
        row.usedAt = 1;
        return row;
    }();
    const MadeHello toMain = bobHello(invite), toSpent = bobHello(spent);
    bool blocked = false;
    aliceSide.hellos.ports.keyBlockedHere = [&](std::string) -> QCoro::Task<bool> { co_return blocked; };

    struct Case {
        const char* name;
        InviteRow row;
        LsBytes hello;
        bool pow, block;
        std::string word;
    } cases[] = {
        {"no proof of work", invite, toMain.hello, false, false, "pow"},
        {"spent one-time invite", spent, toSpent.hello, true, false, "hello"},
        {"blocked key", invite, toMain.hello, true, true, "hello"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        words.clear();
        blocked = c.block;
        const std::string hash = "refused-" + std::to_string(++n);
        EXPECT_TRUE(take(c.row, c.hello, c.pow ? goodNonce(c.hello) : badNonce(c.hello), hash));
        EXPECT_EQ(words, (std::vector<std::string>{c.word}));
        EXPECT_EQ(filed(), 0);
        // Marked seen for a long time, so that it is dropped at once when it comes again.
        EXPECT_EQ(alice.count("seen_msgs", "hash = ? AND ts > ?", {hash, clock_.nowMs() + 86'400'000}), 1);
    }
}

TEST_F(FirstContact, CrossingHellosAnswerTheKeyThatSortsFirst) {
    const InviteRow invite = aliceInvite();
    const MadeHello made = bobHello(invite);
    const std::string bobKey = toHex(lsSpan(bob.layer->identity().publicKey));
    aliceSide.sql().exec("INSERT INTO hellos (ident, way, peer, invite_id, at) VALUES (0, 'want', ?, ?, 1)",
                         {bobKey, std::string(kNoInvite)});
    const bool bobFirst =
        answerTheirs(lsSpan(alice.layer->identity().publicKey), lsSpan(bob.layer->identity().publicKey));
    take(invite, made.hello, goodNonce(made.hello), "cross");
    EXPECT_EQ(alice.count("hellos", "way = 'in'"), bobFirst ? 1 : 0);
    EXPECT_EQ(words, bobFirst ? std::vector<std::string>{} : std::vector<std::string>{"hello"});
}

TEST_F(FirstContact, FramesAtInviteTags) {
    EXPECT_EQ(inviteTagOf("f0:" + std::string(32, 'a')), std::make_pair(std::int64_t{0}, std::string(32, 'a')));
    EXPECT_EQ(inviteTagOf("f12345:" + std::string(32, 'a')), std::nullopt);
    EXPECT_EQ(inviteTagOf("f1:" + std::string(32, 'A')), std::nullopt);
    EXPECT_EQ(inviteTagOf("f1:" + std::string(31, 'a')), std::nullopt);

    const InviteRow invite = aliceInvite("one_time");
    struct Case {
        const char* name;
        std::string inviteId, text, word;
    } cases[] = {
        {"bar out of place, known invite", invite.id, std::string(63, 'c') + "|" + toBase64(Bytes{3, 1}), "line"},
        {"bar out of place, unknown invite", std::string(32, 'e'), "x|y", "invite"},
        {"not Base64", invite.id, sealKeyHex + "|%%%", "wire"},
        {"not a pre-key message", invite.id, sealKeyHex + "|" + toBase64(Bytes{2, 1, 2}), "line"},
        {"an opener that does not fit", invite.id, sealKeyHex + "|" + toBase64(Bytes{3, 1, 2}), "seal"},
        {"a hello that does not read", invite.id, sealKeyHex + "|WkhMMQ.1", "wire"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        words.clear();
        bool arrived = false;
        awaitTask(aliceSide.hellos.receiveAtInvite(0, c.inviteId, c.text, c.name, [&] { arrived = true; }));
        EXPECT_TRUE(arrived);
        EXPECT_EQ(words, (std::vector<std::string>{c.word}));
    }
}

// Held messages of one peer let in through the requests part.
class LetIns : public FirstContact {
protected:
    std::vector<std::pair<std::string, std::int64_t>> filedTexts;
    std::vector<std::int64_t> forgotten;
    LetIns() {
        aliceSide.requests.ports.fileArrival = [this](std::string, wire::UnwrappedMessage, std::string text,
                                                      std::int64_t at) -> QCoro::Task<void> {
            filedTexts.emplace_back(text, at);
            co_return;
        };
    }
    std::function<QCoro::Task<void>(std::int64_t)> forget() {
        return [this](std::int64_t id) -> QCoro::Task<void> {
            forgotten.push_back(id);
            co_return;
        };
    }
};

TEST_F(LetIns, WireRowsAreFiledWithoutOpeningAndCiphersAreMarkedSeen) {
    alice.meet(bob);
    const std::string cipher = awaitTask(alice.layer->encryptTo("bob", "sealed text"));
    // Bob holds Alice's key as an earlier first contact would have left it.
    ASSERT_EQ(awaitTask(bobSide.seal.signalDecrypt("alice", awaitTask(alice.layer->encryptTo("bob", "a")), true)), "a");
    bobSide.requests.ports.fileArrival = aliceSide.requests.ports.fileArrival;
    std::vector<HeldCipher> rows = {{10, "wire:plain envelope", 1}, {20, cipher, 2}, {30, "not a cipher", 3}};
    awaitTask(bobSide.requests.letHeldIn(
        "alice", [rows]() -> QCoro::Task<std::vector<HeldCipher>> { co_return rows; }, forget()));
    EXPECT_EQ(filedTexts,
              (std::vector<std::pair<std::string, std::int64_t>>{{"plain envelope", 10}, {"sealed text", 20}}));
    // A row that opens to nothing goes too.
    EXPECT_EQ(forgotten, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(bob.count("seen_msgs"), 1);
}

TEST_F(LetIns, LetInsOfOnePeerRunOneAfterTheOther) {
    std::vector<std::string> order;
    Completer gate;
    auto slow = [&]() -> QCoro::Task<std::vector<HeldCipher>> {
        order.push_back("first reads");
        co_await gate;
        order.push_back("first read");
        co_return std::vector<HeldCipher>{{1, "wire:one", 1}};
    };
    auto quick = [&]() -> QCoro::Task<std::vector<HeldCipher>> {
        order.push_back("second reads");
        co_return std::vector<HeldCipher>{{2, "wire:two", 2}};
    };
    auto first = aliceSide.requests.letHeldIn("bob", slow, forget());
    auto second = aliceSide.requests.letHeldIn("bob", quick, forget());
    EXPECT_TRUE(aliceSide.requests.letInRunning("bob"));
    EXPECT_EQ(order, (std::vector<std::string>{"first reads"}));
    gate.complete();
    awaitTask(std::move(second));
    awaitTask(std::move(first));
    EXPECT_EQ(order, (std::vector<std::string>{"first reads", "first read", "second reads"}));
    EXPECT_EQ(forgotten, (std::vector<std::int64_t>{1, 2}));
    EXPECT_FALSE(aliceSide.requests.letInRunning("bob"));

    // A let-in that is told to stop leaves the rest on the shelf.
    int left = 2;
    awaitTask(aliceSide.requests.letHeldIn(
        "bob",
        []() -> QCoro::Task<std::vector<HeldCipher>> {
            co_return std::vector<HeldCipher>{{1, "wire:a", 7}, {2, "wire:b", 8}};
        },
        forget(), [&] { return left-- > 1; }));
    EXPECT_EQ(forgotten.back(), 7);
}

TEST_F(LetIns, AQuietContainerOnlyOwesTheAcknowledgement) {
    std::vector<std::string> calls;
    auto& p = aliceSide.requests.ports;
    p.quiet = [] { return true; };
    p.oweAck = [&](std::string peer) -> QCoro::Task<void> {
        calls.push_back("owe " + peer);
        co_return;
    };
    p.refreshContacts = [&]() -> QCoro::Task<void> {
        calls.push_back("refresh");
        co_return;
    };
    p.letHeld = [&](std::int32_t, std::string, std::string mode) -> QCoro::Task<std::string> {
        calls.push_back(mode);
        co_return "ok";
    };
    p.heldOf = [&](std::string) -> QCoro::Task<std::vector<HeldCipher>> {
        calls.push_back("held read");
        co_return std::vector<HeldCipher>{};
    };
    awaitTask(aliceSide.requests.afterAccept("bob"));
    EXPECT_EQ(calls, (std::vector<std::string>{"owe bob", "refresh"}));

    // Outside it the relay is marked before and freed after the let-in.
    calls.clear();
    p.quiet = [] { return false; };
    awaitTask(alice.db->upsertContact("bob", "", std::string(64, 'a'), 1));
    awaitTask(aliceSide.requests.afterAccept("bob"));
    EXPECT_EQ(calls, (std::vector<std::string>{"mark", "held read", "free", "refresh"}));
    EXPECT_EQ(aliceSide.requests.acceptSteps(),
              (std::vector<std::string>{"hello answered", "relay marked", "held let in (0)", "relay freed", "list read",
                                        "photos swept"}));
}

}  // namespace
}  // namespace zenfa::test
