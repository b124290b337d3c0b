// The pair codes' invites and hello rows through real databases and the real
// library: a code's own one-time invite, the other side's invite read from
// its bytes, a held match, letting a code go and dropping stale codes.
#include "contact_fixture.h"

#include "app/contacts/invite_format.h"
#include "app/contacts/pair_desk.h"

namespace zenfa::test {
namespace {

class PairDeskTest : public TwoParties {
protected:
    std::vector<std::string> unsubscribed;
    PairDesk deskOf(Party& p) {
        PairDeskPorts ports;
        ports.quiet = [] { return false; };
        ports.signal = [&p] { return p.layer.get(); };
        ports.liveDb = [&p] { return p.db.get(); };
        ports.face = [] { return std::optional<InviteFace>(testFace()); };
        ports.fcKey = fcPublic;
        ports.now = [this] { return clock_.nowMs(); };
        ports.unsubscribeFcKey = [this](std::int32_t, std::string id) -> QCoro::Task<std::string> {
            unsubscribed.push_back(id);
            co_return std::string("ok");
        };
        ports.idOf = [](const LsInvite&) { return std::optional<std::string>("alice-bob-carol"); };
        return PairDesk(std::move(ports));
    }
    std::vector<std::string> hellos(Party& p, const std::string& id) {
        std::vector<std::string> out;
        RowSql sql(awaitTask(p.db->open()));
        for (const auto& row : sql.query("SELECT way, peer FROM hellos WHERE invite_id = ? ORDER BY way", {id}))
            out.push_back(rowTextOr(row, "way") + ":" + rowTextOr(row, "peer"));
        return out;
    }
    std::optional<InviteRow> invite(Party& p, const std::string& id) {
        RowSql sql(awaitTask(p.db->open()));
        return inviteOf(sql, 0, id);
    }
};

TEST_F(PairDeskTest, ACodesInviteIsReadByTheOtherSideHeldAndLetGo) {
    PairDesk a = deskOf(alice), b = deskOf(bob);
    const std::optional<PairMine> mine = awaitTask(a.pairInvite());
    ASSERT_TRUE(mine && mine->pairOut);
    EXPECT_TRUE(mine->pairOut->oneTime());
    EXPECT_EQ(hellos(alice, mine->pairOut->id), std::vector<std::string>{"pair:"});

    const std::optional<PairMine> theirs = awaitTask(b.pairInvite());
    ASSERT_TRUE(theirs);
    const std::optional<PairPeer> peer = awaitTask(a.pairPeerOf(theirs->link));
    ASSERT_TRUE(peer && peer->invite);
    EXPECT_EQ(peer->link, inviteLink(theirs->link));
    EXPECT_EQ(peer->id, "alice-bob-carol");
    EXPECT_EQ(peer->invite->identityKey, bob.layer->identity().publicKey);

    awaitTask(a.pairHold(*mine, *peer));
    EXPECT_EQ(hellos(alice, mine->pairOut->id),
              std::vector<std::string>{"pair:" + _hex(bob.layer->identity().publicKey)});
    awaitTask(a.pairDrop(*mine));
    EXPECT_TRUE(hellos(alice, mine->pairOut->id).empty());
    EXPECT_TRUE(invite(alice, mine->pairOut->id)->usedAt);
    EXPECT_EQ(unsubscribed, (std::vector<std::string>{mine->pairOut->id, mine->pairOut->id}));
}

TEST_F(PairDeskTest, OnlyAnotherSidesOneTimeInviteIsAPeer) {
    PairDesk a = deskOf(alice);
    RowSql sql(awaitTask(bob.db->open()));
    const InviteRow main = awaitTask(makeInvite(sql, *bob.layer, fcPublic, "main", {testFace(), false, {}, {}}));
    EXPECT_FALSE(awaitTask(a.pairPeerOf(main.link)));
    EXPECT_FALSE(awaitTask(a.pairPeerOf(Bytes{'j', 'u', 'n', 'k'})));
    Bytes damaged = awaitTask(deskOf(bob).pairInvite())->link;
    damaged[damaged.size() / 2] ^= 1;
    EXPECT_FALSE(awaitTask(a.pairPeerOf(damaged)));
}

TEST_F(PairDeskTest, CodesLeftWaitingHalfAnHourAreDropped) {
    PairDesk a = deskOf(alice);
    const auto stale = awaitTask(a.pairInvite());
    clock_.advance(Millis(20 * 60'000));
    const auto fresh = awaitTask(a.pairInvite());
    clock_.advance(Millis(11 * 60'000));
    awaitTask(a.dropPairsHeld(*alice.db));
    EXPECT_TRUE(hellos(alice, stale->pairOut->id).empty());
    EXPECT_TRUE(invite(alice, stale->pairOut->id)->usedAt);
    EXPECT_EQ(hellos(alice, fresh->pairOut->id), std::vector<std::string>{"pair:"});
    EXPECT_FALSE(invite(alice, fresh->pairOut->id)->usedAt);
}

}  // namespace
}  // namespace zenfa::test
