// The view's operations on one contact: each runs in the database that holds
// the peer's chat.
#include "app/session/session.h"

namespace zenfa {

QCoro::Task<std::optional<RowMap>> Session::getContact(const std::string& peer) const {
    return ofPeer(peer).getContact(peer);
}
QCoro::Task<> Session::upsertContact(std::string peer, std::string onion, std::string xpub, bool owe) const {
    return ofPeer(peer).upsertContact(std::move(peer), std::move(onion), std::move(xpub), 1, owe);
}
QCoro::Task<> Session::acceptRequest(const std::string& peer) const { return ofPeer(peer).acceptRequest(peer); }
QCoro::Task<> Session::declineRequest(const std::string& peer) const { return ofPeer(peer).declineRequest(peer); }
QCoro::Task<bool> Session::isAccepted(const std::string& peer) const { return ofPeer(peer).isAccepted(peer); }
QCoro::Task<bool> Session::askedBefore(const std::string& peer) const { return ofPeer(peer).askedBefore(peer); }
QCoro::Task<bool> Session::theyAsked(const std::string& peer) const { return ofPeer(peer).theyAsked(peer); }
QCoro::Task<> Session::setAckOwed(const std::string& peer) const { return ofPeer(peer).setAckOwed(peer, true); }
QCoro::Task<bool> Session::ackLost(const std::string& peer) const { return ofPeer(peer).ackLost(peer); }
QCoro::Task<> Session::setPeerBundle(const std::string& peer, const std::string& bundle) const {
    return ofPeer(peer).setPeerBundle(peer, bundle);
}
QCoro::Task<> Session::setNameCheck(const std::string& peer, std::int64_t state) const {
    return ofPeer(peer).setNameCheck(peer, state);
}
QCoro::Task<> Session::setNickname(const std::string& peer, std::optional<std::string> nickname) const {
    return ofPeer(peer).setNickname(peer, std::move(nickname));
}
QCoro::Task<> Session::setNote(const std::string& peer, std::optional<std::string> note) const {
    return ofPeer(peer).setNote(peer, std::move(note));
}
QCoro::Task<> Session::setArchived(const std::string& peer, bool on) const { return ofPeer(peer).setArchived(peer, on); }
QCoro::Task<> Session::setMuted(const std::string& peer, bool on) const { return ofPeer(peer).setMuted(peer, on); }
QCoro::Task<bool> Session::isMuted(const std::string& peer) const { return ofPeer(peer).isMuted(peer); }
QCoro::Task<> Session::setContactPinned(const std::string& peer, bool on) const {
    return ofPeer(peer).setContactPinned(peer, on);
}
QCoro::Task<bool> Session::isBackPaired(const std::string& peer) const { return ofPeer(peer).isBackPaired(peer); }
QCoro::Task<std::int64_t> Session::countMessagesFrom(const std::string& peer) const {
    return ofPeer(peer).countMessagesFrom(peer);
}
QCoro::Task<std::int64_t> Session::countMessagesTo(const std::string& peer) const {
    return ofPeer(peer).countMessagesTo(peer);
}

QCoro::Task<bool> Session::setVerified(const std::string& peer, bool on, std::string key) const {
    return ofPeer(peer).setVerified(peer, on, std::move(key));
}
QCoro::Task<bool> Session::isVerified(const std::string& peer) const { return ofPeer(peer).isVerified(peer); }
QCoro::Task<bool> Session::keyHeld(const std::string& peer) const { return ofPeer(peer).keyHeld(peer); }
QCoro::Task<std::optional<std::string>> Session::heldKey(const std::string& peer) const {
    return ofPeer(peer).heldKey(peer);
}
QCoro::Task<bool> Session::keyChanged(const std::string& peer) const { return ofPeer(peer).keyChanged(peer); }
QCoro::Task<> Session::setKeyChanged(const std::string& peer) const { return ofPeer(peer).setKeyChanged(peer, false); }
QCoro::Task<> Session::acceptNewKey(const std::string& peer) const { return ofPeer(peer).acceptNewKey(peer); }
QCoro::Task<std::optional<std::int64_t>> Session::healHold(const std::string& peer) const {
    return ofPeer(peer).healHold(peer);
}
QCoro::Task<> Session::releaseHealHold(const std::string& peer) const { return ofPeer(peer).releaseHealHold(peer); }
QCoro::Task<std::vector<HealLine>> Session::healLines(const std::string& peer) const {
    return ofPeer(peer).healLines(peer);
}

QCoro::Task<bool> Session::isBlocked(const std::string& peer) const { return ofPeer(peer).isBlocked(peer); }
QCoro::Task<std::vector<std::string>> Session::removeAndBlockKey(std::string peer, std::string key) const {
    VeskDb& db = ofPeer(peer);
    return db.removeAndBlockKey(std::move(peer), std::move(key));
}
QCoro::Task<std::optional<RowMap>> Session::shieldFor(const std::string& peer) const {
    return ofPeer(peer).shieldFor(peer);
}
QCoro::Task<std::optional<RowMap>> Session::shownShieldFor(std::string peer) const {
    bool on = true;
    if (const auto& setting = sessionHooks().scamShieldOn) {
        auto reading = setting(live_->container());
        on = co_await std::move(reading);
    }
    if (!on) co_return std::nullopt;
    auto reading = shieldFor(peer);
    co_return co_await std::move(reading);
}
QCoro::Task<> Session::dismissShield(const std::string& peer) const { return ofPeer(peer).dismissShield(peer); }

QCoro::Task<std::vector<HeldCipher>> Session::heldOf(const std::string& peer) const { return ofPeer(peer).heldOf(peer); }
QCoro::Task<> Session::dropHeld(const std::string& peer) const { return ofPeer(peer).dropHeld(peer); }
QCoro::Task<> Session::forgetHeld(const std::string& peer, std::int64_t id) const { return ofPeer(peer).forgetHeld(id); }

}  // namespace zenfa
