#include "app/contacts/invite_format.h"

#include <map>
#include <vector>

#include "core/util/encoding.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kGraceHours = 24;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A share link's query as key and value, split at "&" and each part's first
// "=". Nothing when a key repeats, a key is empty or a fragment follows.
std::optional<std::vector<std::pair<std::string, std::string>>> queryOf(std::string_view query) {
    if (query.find('#') != std::string_view::npos) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        std::string_view part = query.substr(start, end - start);
        std::size_t eq = part.find('=');
        std::string key(part.substr(0, eq));
        std::string value(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1));
        if (key.empty()) return std::nullopt;
        for (const auto& kv : out)
            if (kv.first == key) return std::nullopt;
        out.emplace_back(std::move(key), std::move(value));
        start = end + 1;
    }
    return out;
}

const std::string* valueOf(const std::vector<std::pair<std::string, std::string>>& query, std::string_view key) {
    for (const auto& kv : query)
        if (kv.first == key) return &kv.second;
    return nullptr;
}

bool hasBlank(std::string_view text) {
    for (char c : text)
        if (isBlank(c)) return true;
    return false;
}

bool isUrlBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

_Out& _Out::u8(std::uint64_t v) {
    buf_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}

_Out& _Out::u16(std::uint64_t v) {
    buf_.push_back(static_cast<std::uint8_t>(v >> 8));
    buf_.push_back(static_cast<std::uint8_t>(v));
    return *this;
}

_Out& _Out::u32(std::uint64_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) buf_.push_back(static_cast<std::uint8_t>(v >> shift));
    return *this;
}

_Out& _Out::bytes(std::span<const std::uint8_t> b) {
    buf_.insert(buf_.end(), b.begin(), b.end());
    return *this;
}

void _need(std::span<const std::uint8_t> bytes, std::size_t n, std::string_view what) {
    if (bytes.size() != n) throw std::invalid_argument(std::string(what) + " is " + std::to_string(n) + " bytes");
}

LsBytes zin4Body(const ZinBodyParts& p) {
    _need(lsSpan(p.inviteId), 16, "an invite id");
    _need(lsSpan(p.identityKey), 33, "an identity key");
    _need(lsSpan(p.firstContactKey), 32, "a first-contact key");
    if (p.onionKey) _need(lsSpan(*p.onionKey), 32, "an onion key");
    if (p.face) {
        _need(lsSpan(p.face->key), 32, "a face key");
        _need(lsSpan(p.face->signature), 64, "a face signature");
    }
    std::uint16_t flags = (p.oneTime ? kInviteOneTime : 0) | (p.block ? kInviteHasBlock : 0) |
                          (p.onionKey ? kInviteHasOnion : 0) | (p.face ? kInviteHasFace : 0);
    _Out out;
    out.bytes(asBytes("ZIN4")).u8(1).u16(flags).u32(p.issuedHour).u32(p.expiresHour);
    out.bytes(lsSpan(p.inviteId)).bytes(lsSpan(p.identityKey)).bytes(lsSpan(p.firstContactKey));
    if (p.onionKey) out.bytes(lsSpan(*p.onionKey));
    if (p.face) out.bytes(lsSpan(p.face->key)).bytes(lsSpan(p.face->signature));
    if (p.block) out.bytes(lsSpan(*p.block));
    return out.done();
}

LsBytes bundleBlock(const LsPreKey& kyber, std::uint32_t registrationId, const LsPreKey& signedPreKey,
                    std::uint32_t deviceId, const std::optional<LsPreKey>& ec, const std::optional<LsBytes>& key) {
    _need(lsSpan(signedPreKey.publicKey), 33, "a signed prekey");
    _need(lsSpan(kyber.publicKey), 1569, "a kyber prekey");
    if (deviceId < 1 || deviceId > 127 || key.has_value() != (deviceId != 1))
        throw std::invalid_argument("device 1 runs on the identity, 2..127 on a key");
    if (key) _need(lsSpan(*key), 33, "a device key");
    if (ec) _need(lsSpan(ec->publicKey), 33, "an ec prekey");
    _need(lsSpan(signedPreKey.signature), 64, "a signed prekey signature");
    _need(lsSpan(kyber.signature), 64, "a kyber prekey signature");
    _Out out;
    out.u32(registrationId).u8(deviceId).u8((key ? 0x01 : 0) | (ec ? 0x02 : 0));
    if (key) out.bytes(lsSpan(*key));
    out.u32(signedPreKey.id).bytes(lsSpan(signedPreKey.publicKey)).bytes(lsSpan(signedPreKey.signature));
    out.u32(kyber.id).bytes(lsSpan(kyber.publicKey)).bytes(lsSpan(kyber.signature));
    if (ec) out.u32(ec->id).bytes(lsSpan(ec->publicKey));
    return out.done();
}

LsBytes signedFrame(const ZenfaSignal& lib, const LsIdentity& identity, LsSigContext context,
                    std::span<const std::uint8_t> body) {
    LsBytes signature = lib.sign(identity, context, body);
    _need(lsSpan(signature), 64, "a signature");
    LsBytes frame(body.begin(), body.end());
    frame.insert(frame.end(), signature.begin(), signature.end());
    return frame;
}

LsBytes faceText(std::span<const std::uint8_t> identityKey, std::span<const std::uint8_t> inviteId) {
    return _Out().bytes(asBytes(kFaceLabel)).bytes(identityKey).bytes(inviteId).done();
}

std::string_view inviteFaultName(InviteFault fault) {
    switch (fault) {
    case InviteFault::damaged: return "damaged";
    case InviteFault::notYet: return "notYet";
    case InviteFault::expired: return "expired";
    }
    return "damaged";
}

InviteRefused::InviteRefused(InviteFault f)
    : std::runtime_error("InviteRefused(" + std::string(inviteFaultName(f)) + ")"), fault(f) {}

LsInvite readInviteAt(const ZenfaSignal& lib, std::span<const std::uint8_t> frame, std::int64_t nowMs,
                      const std::function<bool(const LsInvite&)>& timeless) {
    LsInvite invite;
    try {
        invite = lib.parseInvite(frame);
    } catch (const LsError&) {
        throw InviteRefused(InviteFault::damaged);
    }
    if (timeless && timeless(invite)) return invite;
    const std::int64_t h = nowMs / kHourMs;
    if (h + kGraceHours < static_cast<std::int64_t>(invite.issuedHour)) throw InviteRefused(InviteFault::notYet);
    if (static_cast<std::int64_t>(invite.expiresHour) + kGraceHours >= h) return invite;
    throw InviteRefused(InviteFault::expired);
}

std::string inviteLink(std::span<const std::uint8_t> frame) {
    return std::string(kShareLinkPrefix) + "v=4&i=" + toBase64(frame, Base64::UrlUnpadded);
}

std::optional<LsBytes> inviteOfLink(std::string_view text) {
    try {
        text = trimmed(text);
        if (!text.starts_with(kShareLinkPrefix) || hasBlank(text)) return std::nullopt;
        auto query = queryOf(text.substr(kShareLinkPrefix.size()));
        if (!query || query->size() != 2) return std::nullopt;
        const std::string* v = valueOf(*query, "v");
        const std::string* i = valueOf(*query, "i");
        if (!v || *v != "4" || !i || i->empty()) return std::nullopt;
        for (char c : *i)
            if (!isUrlBase64Char(c)) return std::nullopt;
        if (i->size() % 4 == 1) return std::nullopt;
        std::string padded = *i;
        while (padded.size() % 4 != 0) padded.push_back('=');
        auto bytes = fromBase64(padded, Base64::Url);
        if (!bytes) return std::nullopt;
        if (inviteLink(*bytes) != std::string(kShareLinkPrefix) + "v=4&i=" + *i) return std::nullopt;
        return lsBytes(std::span<const std::uint8_t>(*bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isV4Link(std::string_view text) {
    text = trimmed(text);
    if (!text.starts_with(kShareLinkPrefix) || hasBlank(text)) return false;
    auto query = queryOf(text.substr(kShareLinkPrefix.size()));
    if (!query) return false;
    const std::string* v = valueOf(*query, "v");
    return v && *v == "4";
}

std::string _hex(std::span<const std::uint8_t> bytes) { return toHex(bytes); }

std::string veskUriV2(std::string_view id, std::string_view onion, std::string_view card) {
    return std::string(kShareLinkPrefix) + "id=" + std::string(id) + "&onion=" + std::string(onion) +
           "&v=2&bundle=" + std::string(card);
}

std::string veskUriV3(std::string_view id, std::string_view onion, std::string_view card,
                      std::string_view firstContactKey) {
    return std::string(kShareLinkPrefix) + "id=" + std::string(id) + "&onion=" + std::string(onion) +
           "&v=3&bundle=" + std::string(card) + "&fc=" + std::string(firstContactKey);
}

bool isThreeWordId(std::string_view id) {
    int words = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t len = 0;
        while (pos + len < id.size() && id[pos + len] >= 'a' && id[pos + len] <= 'z') ++len;
        if (len < 1 || len > 16) return false;
        ++words;
        pos += len;
        if (pos == id.size()) return words == 3;
        if (words == 3 || id[pos] != '-') return false;
        pos += 1;
    }
}

std::optional<VeskUri> parseVeskUri(std::string_view text) {
    text = trimmed(text);
    constexpr std::string_view kPrefix = "zenfa://share";
    if (!text.starts_with(kPrefix) || hasBlank(text)) return std::nullopt;
    std::string_view rest = text.substr(kPrefix.size());
    if (rest.empty() || rest.front() != '?') return std::nullopt;
    auto query = queryOf(rest.substr(1));
    if (!query) return std::nullopt;
    const std::string* id = valueOf(*query, "id");
    const std::string* onion = valueOf(*query, "onion");
    if (!id || !onion || !isThreeWordId(*id)) return std::nullopt;
    VeskUri uri;
    uri.id = *id;
    uri.onion = *onion;
    const std::string* v = valueOf(*query, "v");
    uri.v = v ? *v : "1";
    const std::string* bundle = valueOf(*query, "bundle");
    if (uri.v == "3" || uri.v == "2") {
        if (!bundle) return std::nullopt;
        uri.bundle = *bundle;
        const std::string* fc = valueOf(*query, "fc");
        if (uri.v == "3" && fc && fc->size() == 64) uri.fc = *fc;
    } else {
        const std::string* xpub = valueOf(*query, "xpub");
        if (!xpub) return std::nullopt;
        uri.xpub = *xpub;
    }
    return uri;
}

}  // namespace zenfa
