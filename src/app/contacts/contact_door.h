// Own identities and the door: every contact knows the user through exactly
// one own identity (number 0 is the main one, others are rows of the
// `identities` table). Outgoing envelopes are rewritten so that a contact
// sees only the marks of its own door, and a frame that would still show a
// mark of another own identity is refused before anything leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/row_value.h"
#include "app/session/chat_lines.h"
#include "core/util/json.h"
#include "signal_ffi/ls_bytes.h"

namespace zenfa {

class SignalSession;
class VeskDb;

// One own identity as a contact sees it.
struct IdentityFace {
    std::int64_t id = 0;
    std::string xPub;  // 64 lower-case hex digits
    std::optional<std::string> boundId, edPub, onion, handle;
    std::vector<std::string> fcKeys;
    std::optional<std::int64_t> avatar;

    bool main() const { return id == 0; }
    std::string memberId() const;
    // The texts that betray this identity, in a fixed order.
    std::vector<std::string> marks() const;
};

// The forms a hex key may take inside a frame: the hex itself, then the runs
// of its standard and URL-safe Base64 that depend on the key's bytes alone at
// each of the three byte alignments. Empty for empty input.
std::vector<std::string> keyForms(std::string_view hex);
// Bytes of pairs of hex digits; an odd last digit is ignored.
Bytes hexList(std::string_view text);

// The envelope rewritten for `face`, after the leak check against `others`.
// OtherIdentity when a mark of another identity remains.
std::string doorFrame(const std::string& payload, const IdentityFace& face, const std::vector<IdentityFace>& others,
                      const std::set<std::string>& boundIds, const std::set<std::string>& xPubs);

// The first 16 lower-case hex digits of the SHA-256 of the bytes.
std::string unboundIdOf(std::span<const std::uint8_t> bytes);
// Whether a text has the shape of an id on the wire (a room id with `room`).
bool wireIdShaped(std::string_view text, bool room);
// Lower-case hex; a 33-byte key first loses its type byte.
std::string keyHexOf(std::span<const std::uint8_t> bytes);
std::string hexOfBytes(std::span<const std::uint8_t> bytes);
bool eqBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// The identity key named in a stored bundle (Base64 of JSON with
// "identityKey"); none on any failure.
std::optional<Bytes> bundleIdentity(const std::string& bundle);
// Byte 5 and the 32 bytes of exactly 64 hex digits; none otherwise.
std::optional<Bytes> xIdentity(std::string_view hex);
// The identity key a `contacts` row binds (never equal to a real key when
// the stored text does not read), or none.
std::optional<Bytes> rowIdentity(const std::optional<RowMap>& row);
// The identity key a session layer holds for a peer: its identity store's,
// else the one named in the stored session.
QCoro::Task<std::optional<Bytes>> storedIdentity(SignalSession& session, std::string peer);
// The stored identity when a session layer is given, else the row's.
QCoro::Task<std::optional<Bytes>> boundIdentity(std::string peer,
                                                std::function<QCoro::Task<std::optional<RowMap>>(std::string)> rowOf,
                                                SignalSession* session);
// A contact's key in the Signal identity store of `db`, as hex.
QCoro::Task<std::optional<std::string>> peerIdentityHex(VeskDb& db, std::string address);
// The contact's identity key as this program holds it, in lower-case hex.
// `everyday` is the everyday database, read first when `identity` is set.
QCoro::Task<std::optional<std::string>> heldKeyHex(VeskDb& db, std::string peer, bool identity = false,
                                                   std::optional<std::string> xpub = std::nullopt,
                                                   VeskDb* everyday = nullptr);

// What the door reads outside itself.
struct DoorPorts {
    // The live database and the open vault's (none while shut).
    std::function<VeskDb*()> liveDb = [] { return nullptr; };
    std::function<VeskDb*()> vaultDb = [] { return nullptr; };
    // The main identity's marks: own id, engine keys, onion, handle, avatar.
    std::function<std::string()> ownId = [] { return std::string(); };
    std::function<std::string()> ownXPub = [] { return std::string(); };
    std::function<std::string()> ownEdPub = [] { return std::string(); };
    std::function<std::string()> ownOnion = [] { return std::string(); };
    std::function<std::optional<std::string>()> ownHandle = [] { return std::optional<std::string>(); };
    std::function<QCoro::Task<std::optional<std::int64_t>>()> ownAvatar;
    // The first-contact counter when loaded, else the stored one (none: 0).
    std::function<QCoro::Task<std::int64_t>()> fcCounter;
    // The engine's first-contact public key of identity 0 at a counter.
    std::function<std::string(std::int32_t)> firstContactPk = [](std::int32_t) { return std::string(); };
    // The session layer of an identity (the seal's `signalOfIdent`).
    std::function<QCoro::Task<SignalSession*>(std::int64_t)> signalOfIdent;
};

// The door map and the faces of the own identities. One serves the program.
class ContactDoor {
public:
    DoorPorts ports;

    // Rebuilds the door map from the live and open vault databases and opens
    // the session of every non-main identity in use. Never fails.
    QCoro::Task<void> loadIdents();
    // The identity number the contact knows; OtherIdentity("two identities")
    // when the databases disagree.
    QCoro::Task<std::int64_t> identForSeal(std::string peer);
    QCoro::Task<IdentityFace> faceOf(std::int64_t ident);
    QCoro::Task<std::string> mainFcNow();
    // The identity number and the payload framed for the contact's door.
    QCoro::Task<std::pair<std::int64_t, std::string>> doorFor(std::string peer, std::string payload);

    // The door map: contact id to non-main identity number.
    const std::map<std::string, std::int64_t>& idents() const { return idents_; }
    std::optional<std::int64_t> identOf(const std::string& peer) const;
    // Whether a non-main identity's session layer was opened.
    std::function<bool()> anyIdentStore = [] { return false; };

private:
    std::map<std::string, std::int64_t> idents_;
};

}  // namespace zenfa
