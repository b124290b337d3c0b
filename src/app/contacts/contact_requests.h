// Contact requests and held strangers: what happens when the user says yes
// to a stranger (the hello answered, listening started, the acceptance
// acknowledged, the held messages let in and the relay's held frames
// released), declining, the let-in sweeps of a database, and reaching a
// contact and telling the relay about its held frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/first_contact_rows.h"
#include "app/engine/vesk_engine.h"
#include "app/send/send_ports.h"
#include "core/wire/envelope.h"

namespace zenfa {

class ContactSeal;
class VeskDb;

// What the requests part reaches outside itself. Unset slots skip their step.
struct RequestPorts {
    std::function<VeskDb*()> everydayDb = [] { return nullptr; };
    std::function<VeskDb*()> vaultDb = [] { return nullptr; };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> wipeBegun = [] { return false; };
    std::function<bool()> signalOpen = [] { return true; };
    // The session view's held rows of a peer, their delete, the database's own.
    std::function<QCoro::Task<std::vector<HeldCipher>>(std::string peer)> heldOf;
    std::function<QCoro::Task<void>(std::string peer, std::int64_t id)> forgetHeld;
    // Steps of an acceptance owned by other parts.
    std::function<QCoro::Task<void>(std::string peer)> answerHello;
    std::function<QCoro::Task<void>(std::string peer)> subscribePeer;
    std::function<QCoro::Task<void>(std::string peer)> ackOnAccept;
    std::function<QCoro::Task<void>(std::string peer)> oweAck;
    std::function<QCoro::Task<void>()> refreshContacts;
    std::function<void(const std::string& peer)> bumpChatRev = [](const std::string&) {};
    std::function<void()> notify = [] {};
    std::function<void()> photoSweep = [] {};
    // Files an opened envelope as an arrival with its window.
    std::function<QCoro::Task<void>(std::string peer, wire::UnwrappedMessage message, std::string wire,
                                    std::int64_t at)>
        fileArrival;
    // The vault router: a hidden chat's card while the vault is shut, and
    // whether a vault peer's arrivals go to the vault.
    std::function<std::optional<PeerReach>(const std::string& peer)> vaultCard = [](const std::string&) {
        return std::optional<PeerReach>();
    };
    std::function<bool(const std::string& peer)> vaultTakes = [](const std::string&) { return true; };
    // The engine: held frames of a relay key, and the accepted keys.
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string key, std::string mode)> letHeld;
    std::function<QCoro::Task<std::string>(VeskEngine::IdentPeers peers)> markHeld;
    // Declining: tags, the database's decline, clearing the notifications.
    std::function<QCoro::Task<std::set<std::string>>(std::string peer)> notifTagsOf;
    std::function<QCoro::Task<void>(std::string peer)> declineInDb;
    std::function<QCoro::Task<void>(std::string peer, std::set<std::string> tags)> clearNotifications;
    std::function<void(const std::string&)> note;
};

class ContactRequests {
public:
    explicit ContactRequests(ContactSeal& seal) : seal_(seal) {}
    RequestPorts ports;

    // After the request of `peer` was accepted in the database.
    QCoro::Task<void> afterAccept(std::string peer);
    // Lets one peer's held messages in; let-ins of one peer run one after the other.
    QCoro::Task<void> letHeldIn(std::string peer, std::function<QCoro::Task<std::vector<HeldCipher>>()> source,
                                std::function<QCoro::Task<void>(std::int64_t id)> forget,
                                std::function<bool()> still = {});
    // Every accepted, unblocked peer of `db` (the everyday or the open vault database).
    QCoro::Task<void> letHeldIn(VeskDb* db);
    QCoro::Task<void> markHeldAtStart();
    QCoro::Task<void> markHeldOf(VeskDb* db);
    QCoro::Task<void> declineRequest(std::string peer);
    bool hiddenWhileShut(const std::string& peer) const;
    QCoro::Task<std::optional<PeerReach>> reach(std::string peer);
    QCoro::Task<std::optional<std::string>> xPubFor(std::string peer, std::optional<std::string> xpub);
    QCoro::Task<void> relayLeft(std::string peer, std::string mode);

    // The trace steps of the last acceptance, in order (for what the trace shows).
    const std::vector<std::string>& acceptSteps() const { return steps_; }
    bool letInRunning(const std::string& peer) const { return heldLetIns_.contains(peer); }

private:
    void noteOf(const std::string& text) const;
    QCoro::Task<void> letIn(std::string peer, std::shared_ptr<struct LetInRun> before,
                            std::function<QCoro::Task<std::vector<HeldCipher>>()> source,
                            std::function<QCoro::Task<void>(std::int64_t id)> forget, std::function<bool()> still);

    ContactSeal& seal_;
    std::map<std::string, std::shared_ptr<struct LetInRun>> heldLetIns_;
    std::vector<std::string> steps_;
};

}  // namespace zenfa
