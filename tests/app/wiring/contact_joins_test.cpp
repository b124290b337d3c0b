// The invite road joined to the running program: the boot makes the own
// invite, a hello that comes on the relay-hello road becomes a request that
// accepting answers with a session, and a pasted invite link owes its maker
// a hello. Alice is a second party with her own database and Signal layer.
#include <fstream>
#include <iostream>

#include "app/contacts/contact_fixture.h"
#include "app/contacts/hello.h"
#include "app/contacts/invite_format.h"
#include "app/contacts/invite_rows.h"
#include "app/db/rows/row_sql.h"
#include "app/engine/vesk_engine.h"
#include "app/state/app_state_contacts.h"
#include "app/state/app_state_links.h"
#include "app/wiring/contact_joins.h"
#include "core/runtime/trace.h"
#include "core/wire/proof_of_work.h"
#include "core/wire/routing.h"
#include "l10n/l10n.h"
#include "wiring_fixture.h"

namespace zenfa {
namespace {

class ContactJoinsTest : public WiringTest {
protected:
    ContactJoinsTest() {
        traceTo(f.root.file("trace.txt"));
        wire::firstFails().clear();
        wire::firstFails().listener = [this](const std::string& word) { words.push_back(word); };
    }
    ~ContactJoinsTest() override {
        wire::firstFails().listener = nullptr;
        if (HasFailure()) {
            std::ifstream in(f.root.file("trace.txt"));
            std::cerr << in.rdbuf();
        }
    }
    std::vector<std::string> words;
    // The own invite link once the boot has kept the invites; empty when none came.
    std::string ownLink() {
        std::optional<std::string> link;
        drive([&] {
            link = awaitTask(state->contacts().ownInvites().myV4Invite());
            return link.has_value();
        });
        return link.value_or("");
    }
    std::int64_t count(const std::string& table, const std::string& where, const sql::Params& params = {}) {
        auto conn = everydayDb()->held();
        if (!conn) return -1;
        return conn->scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where, params).asInt();
    }
    // The id a request from the key (64 hex digits) was filed under.
    std::string requestOf(const std::string& xpub) {
        auto conn = everydayDb()->held();
        if (!conn) return "";
        return conn->scalar("SELECT COALESCE(MAX(vesk_id), '') FROM contacts WHERE accepted = 0 AND lower(xpub) = ?", {xpub})
            .asText();
    }
    std::string aliceKeyHex() const { return toHex(lsSpan(alice.layer->identity().publicKey)); }
};

TEST_F(ContactJoinsTest, TheBootMakesTheOwnInviteAndPastingItIsRefused) {
    boot();
    const std::string link = ownLink();
    ASSERT_TRUE(isV4Link(link)) << link;
    const LinkAnswer answer = awaitTask(state->contactJoins().addFromLink("look: " + link));
    EXPECT_EQ(answer, (LinkAnswer{std::string(l10n().appYourOwnInvite()), false}));
    // The add-contact sheet's entry reaches the same road.
    EXPECT_EQ(awaitTask(handleVeskUri(link)), l10n().appYourOwnInvite());
}

// A hello that answers the own invite comes at the invite's tag; one to the
// first-contact address answers no invite and comes on the relay-hello road.
TEST_F(ContactJoinsTest, HellosOnBothRoadsBecomeRequestsAndAcceptingStartsTheSession) {
    boot();
    const std::optional<LsBytes> frame = inviteOfLink(ownLink());
    ASSERT_TRUE(frame);
    const LsInvite mine = readInvite(SignalSession::global().lib(), *frame);
    test::Party carol{"carol"};
    struct Case {
        test::Party& from;
        LsBytes answers;
        std::string tag, prefix;
    } cases[] = {
        {alice, mine.inviteId, "f0:" + toHex(lsSpan(mine.inviteId)), ""},
        {carol, LsBytes(16, 0), "firstcontact", "zhl:"},
    };
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const MadeHello made = awaitTask(makeHello(RowSql(awaitTask(c.from.db->open())), *c.from.layer, c.answers,
                                                   test::testFace(), test::fcPublic,
                                                   SignalSession::global().identity().publicKey));
        const std::string wire = helloWireOf(lsSpan(made.hello), *wire::grindPow(helloPowSeed(lsSpan(made.hello))));
        const std::string xpub = keyHexOf(lsSpan(c.from.layer->identity().publicKey));
        const std::string sealKey = state->engine().helloSealPk(0, xpub);
        ASSERT_EQ(sealKey.size(), 64u) << sealKey;
        awaitTask(state->receive().receiveRelayOne(c.prefix + sealKey + "|" + wire, c.tag, [] {}, std::nullopt));
        EXPECT_TRUE(words.empty()) << words.front();
        EXPECT_EQ(count("hellos", "way = 'in' AND peer = ?", {toHex(lsSpan(c.from.layer->identity().publicKey))}), 1);
        ids.push_back(requestOf(xpub));
        ASSERT_FALSE(ids.back().empty());
    }

    awaitTask(state->contactJoins().acceptRequest(ids.front()));
    EXPECT_EQ(count("contacts", "vesk_id = ? AND accepted = 1", {ids.front()}), 1);
    EXPECT_EQ(count("hellos", "way = 'in' AND peer = ?", {aliceKeyHex()}), 0);
    EXPECT_EQ(count("hellos", "way = 'open' AND peer = ?", {aliceKeyHex()}), 1);
    auto info = awaitTask(SignalSession::global().sessionInfo(ids.front()));
    ASSERT_TRUE(info && info->current);
    EXPECT_GT(info->current->version, 3u);
    // The other request waits for its answer.
    EXPECT_EQ(count("contacts", "vesk_id = ? AND accepted = 0", {ids.back()}), 1);
}

// A main invite carries its prekeys: pasting it starts the session at once,
// and the first message will open the maker's side.
TEST_F(ContactJoinsTest, APastedInviteLinkStartsTheSessionFromTheInvite) {
    boot();
    InviteMaking making;
    making.face = test::testFace();
    const InviteRow invite = awaitTask(
        makeInvite(RowSql(awaitTask(alice.db->open())), *alice.layer, test::fcPublic, "main", std::move(making)));
    const std::string link = inviteLink(invite.link);
    const auto fields = v4Parsed(readInvite(SignalSession::global().lib(), *inviteOfLink(link)),
                                 engineLinkSources(state->engine()), false);
    ASSERT_TRUE(fields);
    const std::string id = fields->front().second;
    const std::string xpub = keyHexOf(lsSpan(alice.layer->identity().publicKey));

    for (int paste = 1; paste <= 2; ++paste) {
        SCOPED_TRACE(paste);
        const LinkAnswer answer = awaitTask(state->contactJoins().addFromLink(link));
        EXPECT_TRUE(answer.added);
        EXPECT_EQ(count("contacts", "vesk_id = ? AND xpub = ?", {id, xpub}), 1);
        EXPECT_EQ(count("hellos", "way = 'open' AND peer = ? AND invite_id = ?", {aliceKeyHex(), invite.id}), 1);
        EXPECT_TRUE(awaitTask(SignalSession::global().hasSession(id)));
    }
    // The maker's first-contact address is kept for the first message.
    EXPECT_EQ(state->contacts().firstContact().peerFcFor(id), toHex(lsSpan(readInvite(SignalSession::global().lib(),
                                                                                        *inviteOfLink(link))
                                                                                .firstContactKey)));
}

}  // namespace
}  // namespace zenfa
