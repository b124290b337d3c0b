// The byte forms of invites and the share links that carry them. A version-4
// invite is a "ZIN4" body signed by the identity (the signed frame); the
// prekey bundle block inside it is also carried by heal bodies and device
// bundles. Share links of versions 1 to 3 carry separate plain fields.
// Everything here is a pure function over bytes and text; reading a frame
// asks the Signal library to parse and check it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "signal_ffi/ls_records.h"

namespace zenfa {

class ZenfaSignal;

// Append-only writer of big-endian numbers and bytes. Numbers are cut to
// their low 16 or 32 bits.
class _Out {
public:
    _Out& u8(std::uint64_t v);
    _Out& u16(std::uint64_t v);
    _Out& u32(std::uint64_t v);
    _Out& bytes(std::span<const std::uint8_t> b);
    LsBytes done() const { return buf_; }

private:
    LsBytes buf_;
};

// std::invalid_argument "<what> is <n> bytes" unless `bytes` is n long.
void _need(std::span<const std::uint8_t> bytes, std::size_t n, std::string_view what);

inline constexpr std::uint16_t kInviteOneTime = 0x01;
inline constexpr std::uint16_t kInviteHasBlock = 0x02;
inline constexpr std::uint16_t kInviteHasOnion = 0x04;
inline constexpr std::uint16_t kInviteHasFace = 0x08;

struct InviteFaceKeys {
    LsBytes key;        // the account's Ed25519 public key, 32 bytes
    LsBytes signature;  // over faceText, 64 bytes
};

struct ZinBodyParts {
    std::optional<LsBytes> block;
    std::uint32_t expiresHour = 0;
    std::optional<InviteFaceKeys> face;
    LsBytes firstContactKey;  // 32 bytes
    LsBytes inviteId;         // 16 bytes
    LsBytes identityKey;      // 33 bytes, type byte 5 first
    std::uint32_t issuedHour = 0;
    bool oneTime = false;
    std::optional<LsBytes> onionKey;  // 32 bytes
};

// The version-4 invite body; std::invalid_argument on a wrong width.
LsBytes zin4Body(const ZinBodyParts& parts);

// The prekey bundle block. Device 1 runs on the identity and carries no
// device key; devices 2 to 127 must carry one.
LsBytes bundleBlock(const LsPreKey& kyber, std::uint32_t registrationId, const LsPreKey& signedPreKey,
                    std::uint32_t deviceId = 1, const std::optional<LsPreKey>& ec = std::nullopt,
                    const std::optional<LsBytes>& key = std::nullopt);

// The body followed by the identity's 64-byte signature under `context`.
// Signing is crypto work: callers run it on a worker.
LsBytes signedFrame(const ZenfaSignal& lib, const LsIdentity& identity, LsSigContext context,
                    std::span<const std::uint8_t> body);

inline constexpr std::string_view kFaceLabel = "zenfa-face-v4:";  // 14 characters
// The bytes a face signature covers: label, identity key, invite id (63).
LsBytes faceText(std::span<const std::uint8_t> identityKey, std::span<const std::uint8_t> inviteId);

enum class InviteFault { damaged, notYet, expired };
std::string_view inviteFaultName(InviteFault fault);

class InviteRefused : public std::runtime_error {
public:
    explicit InviteRefused(InviteFault f);
    InviteFault fault;
};

// Whole hours since the epoch of `ms`, or of now (the program's clock).
std::int64_t unixHours(std::optional<std::int64_t> ms = std::nullopt);

// Parses and checks a signed frame and its time window (24 hours of grace on
// either side). A frame the library refuses is InviteRefused(damaged); other
// errors pass through. An invite that `timeless` answers true for skips the
// clock. `nowMs` defaults to the program's clock.
LsInvite readInvite(const ZenfaSignal& lib, std::span<const std::uint8_t> frame,
                    const std::function<bool(const LsInvite&)>& timeless = {},
                    std::optional<std::int64_t> nowMs = std::nullopt);
// The same at a given time, without the program's clock.
LsInvite readInviteAt(const ZenfaSignal& lib, std::span<const std::uint8_t> frame, std::int64_t nowMs,
                      const std::function<bool(const LsInvite&)>& timeless = {});

inline constexpr std::string_view kShareLinkPrefix = "zenfa://share?";

// "zenfa://share?v=4&i=" and the frame in URL-safe Base64 without padding.
std::string inviteLink(std::span<const std::uint8_t> frame);
// The frame bytes of a version-4 link, or nothing for any flaw. The bytes are
// not parsed: the caller reads them with readInvite.
std::optional<LsBytes> inviteOfLink(std::string_view text);
bool isV4Link(std::string_view text);

std::string _hex(std::span<const std::uint8_t> bytes);

// Share links of versions 2 and 3 (plain text; the card is Base64 and stands
// unencoded).
std::string veskUriV2(std::string_view id, std::string_view onion, std::string_view card);
std::string veskUriV3(std::string_view id, std::string_view onion, std::string_view card,
                      std::string_view firstContactKey);

// The fields of a share link of versions 1 to 3.
struct VeskUri {
    std::string id, onion;
    std::string v;  // "1" when the link has none
    std::optional<std::string> bundle, xpub, fc;
};
std::optional<VeskUri> parseVeskUri(std::string_view text);

// Three lower-case words of 1 to 16 letters joined by "-", as the engine makes ids.
bool isThreeWordId(std::string_view id);

}  // namespace zenfa
