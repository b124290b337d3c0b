// The everyday identity's side of pair codes: each code gets a one-time
// invite of its own, kept in the hello rows while the code waits ("pair",
// no peer), while the sharer holds a match ("pair", the peer's identity key
// and first-contact key) and after the code added the peer ("out"). A code
// let go spends its invite; codes left waiting for 30 minutes are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/contacts/invite_rows.h"
#include "app/contacts/pair_codes.h"

namespace zenfa {

class SignalSession;
class VeskDb;

inline constexpr std::int64_t kPairHeldMs = 1'800'000;

struct PairDeskPorts {
    std::function<bool()> quiet;
    // The main Signal layer once it is open; none before.
    std::function<SignalSession*()> signal;
    std::function<VeskDb*()> liveDb;
    std::function<std::optional<InviteFace>()> face;
    FcKeyOp fcKey;
    std::function<std::int64_t()> now;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId)> unsubscribeFcKey;
    // The id a version-4 invite names, or none.
    std::function<std::optional<std::string>(const LsInvite& invite)> idOf;
    std::function<void(const std::string&)> note;
};

class PairDesk {
public:
    explicit PairDesk(PairDeskPorts ports) : ports_(std::move(ports)) {}

    QCoro::Task<std::optional<PairMine>> pairInvite();
    QCoro::Task<void> pairHold(PairMine mine, PairPeer peer);
    QCoro::Task<void> pairDrop(PairMine mine);
    // The other side's one-time invite with a prekey block, or none.
    QCoro::Task<std::optional<PairPeer>> pairPeerOf(Bytes theirs);
    QCoro::Task<void> dropPairsHeld(VeskDb& db);

private:
    void note(const std::string& text) const;
    PairDeskPorts ports_;
};

}  // namespace zenfa
