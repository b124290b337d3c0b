// The user's own invites kept healthy: the hourly upkeep (or as soon as the
// invite face appears), listening on every live invite's first-contact key
// and no longer on dropped ones, sweeping stale hellos, the reset of the
// main invite on demand, the current version-4 invite link, the invite face
// and the key of an onion address.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoroTask>

#include "app/contacts/invite_rows.h"
#include "app/session/completer.h"

namespace zenfa {

class SignalSession;
class VeskDb;

// The 32-byte key of a version-3 onion address, when the engine's address
// for it is the same; none otherwise.
std::optional<LsBytes> onionKeyOf(std::string_view address,
                                  const std::function<std::string(const std::string& keyHex)>& onionOfKey);

struct OwnInvitePorts {
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<bool()> quiet = [] { return false; };
    std::function<bool()> devMode = [] { return false; };
    std::function<bool()> linkedToPhone = [] { return false; };
    std::function<SignalSession*()> signal;
    std::function<std::int64_t()> now;
    // The own onion address and signing key; the engine's calls.
    std::function<std::string()> ownOnion = [] { return std::string(); };
    std::function<std::string()> ownEdPub = [] { return std::string(); };
    std::function<std::string(const std::string& keyHex)> onionOfKey;
    std::function<std::string(const std::string& bytesHex)> faceSign;
    std::function<std::string(const std::string& secretHex)> fcKeyPk;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId, std::string keyHex)>
        subscribeFcKey;
    std::function<QCoro::Task<std::string>(std::int32_t ident, std::string inviteId)> unsubscribeFcKey;
    // Work of other parts that a pass starts.
    std::function<QCoro::Task<void>()> dropPairsHeld;
    std::function<QCoro::Task<void>(InviteRow roster)> tellRosterInviteAll;
    std::function<QCoro::Task<void>()> rosterWork;
    std::function<void()> sendHellosOwed = [] {};
    // Waits for the boot to open the Signal layer (at most 20 s).
    std::function<QCoro::Task<void>()> signalReady;
    std::function<void(const std::string&)> note;
    // The main invite that screens show has changed.
    std::function<void()> inviteShown;
};

class OwnInvites {
public:
    OwnInvitePorts ports;

    QCoro::Task<void> keepMyInvites();
    // Called by the 20 s timer; starts a pass only when one is due.
    void keepMyInvitesDue();
    QCoro::Task<void> resetMyInvite();
    QCoro::Task<std::optional<std::string>> myV4Invite(bool qr = false);
    // The main invite's link (or QR text) as the last pass left it, for
    // screens that cannot wait on the database; none before the first pass.
    std::optional<std::string> shownInvite(bool qr = false) const { return qr ? shownQr_ : shownLink_; }
    std::optional<InviteFace> mainInviteFace();
    std::string fcPkOfKey(std::span<const std::uint8_t> secret);
    bool passRunning() const { return pass_.has_value(); }

private:
    QCoro::Task<void> runPass(bool reset);
    QCoro::Task<void> keepPass();
    QCoro::Task<void> resetPass();
    QCoro::Task<void> listenMyInvites(RowSql& sql);
    QCoro::Task<void> invitesGone(RowSql& sql, std::vector<std::string> ids);
    void noteShown(RowSql& sql);
    void noteOf(const std::string& text) const;
    std::int64_t nowMs() const;

    std::optional<Completer> pass_;
    std::optional<std::string> shownLink_, shownQr_;
    std::exception_ptr passError_;
    std::int64_t lastPassAt_ = 0;
    bool faceMissing_ = false;
};

}  // namespace zenfa
