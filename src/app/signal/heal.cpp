#include "app/signal/heal.h"

#include <sodium.h>

#include "core/util/encoding.h"
#include "core/runtime/worker.h"
#include "core/util/json.h"

namespace zenfa {

namespace {

constexpr std::int64_t kHourMs = 3'600'000;

void putBE(LsBytes& out, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putKey(LsBytes& out, const LsBytes& key, std::size_t width, const char* what) {
    if (key.size() != width) throw std::invalid_argument(std::string("heal: ") + what + " has the wrong width");
    out.insert(out.end(), key.begin(), key.end());
}

}  // namespace

QCoro::Task<HealPreKeys> freshHealPreKeys(SignalSession& session, std::int64_t nowMs) {
    auto asking = session.sessionPreKeysForUse(nowMs);
    const SessionPreKeyIds ids = co_await std::move(asking);
    auto making = session.makeHealKyber(nowMs);
    const std::int64_t kyberId = co_await std::move(making);
    auto readingSigned = session.ownPreKeyPublic(1, ids.signedId);
    HealPreKeys keys;
    keys.spk = co_await std::move(readingSigned);
    auto readingKyber = session.ownPreKeyPublic(2, kyberId);
    keys.kyber = co_await std::move(readingKyber);
    keys.spk.id = static_cast<std::uint32_t>(ids.signedId);
    keys.kyber.id = static_cast<std::uint32_t>(kyberId);
    co_return keys;
}

QCoro::Task<LsBytes> makeHeal(SignalSession& session, std::int64_t nowMs, LsBytes theirIdentity,
                              std::optional<std::int64_t> since) {
    if (since && (*since < 0 || *since % 24 != 0)) throw std::invalid_argument("since: a whole day in unix hours");
    auto fresh = freshHealPreKeys(session, nowMs);
    const HealPreKeys keys = co_await std::move(fresh);
    const LsPreKey& spk = keys.spk;
    const LsPreKey& kyber = keys.kyber;

    LsBytes body;
    body.reserve(kHealBodySize);
    for (char c : std::string("ZHB1")) body.push_back(static_cast<std::uint8_t>(c));
    body.push_back(1);
    body.push_back(since ? 1 : 0);
    putBE(body, static_cast<std::uint64_t>(nowMs / kHourMs), 4);
    LsBytes nonce(16);
    randombytes_buf(nonce.data(), nonce.size());
    body.insert(body.end(), nonce.begin(), nonce.end());
    putKey(body, session.identity().publicKey, 33, "the own identity");
    putKey(body, theirIdentity, 33, "their identity");
    putBE(body, static_cast<std::uint64_t>(since.value_or(0)), 4);
    // The prekey block of device 1: no device key, no one-time prekey.
    putBE(body, static_cast<std::uint64_t>(session.registrationId()), 4);
    body.push_back(1);
    body.push_back(0);
    putBE(body, spk.id, 4);
    putKey(body, spk.publicKey, 33, "a signed prekey");
    putKey(body, spk.signature, 64, "a signed prekey signature");
    putBE(body, kyber.id, 4);
    putKey(body, kyber.publicKey, 1569, "a kyber prekey");
    putKey(body, kyber.signature, 64, "a kyber prekey signature");
    const LsIdentity identity = session.identity();
    ZenfaSignal* lib = &session.lib();
    auto signing = runOnWorker([lib, identity, body] { return lib->sign(identity, LsSigContext::heal, lsSpan(body)); });
    LsBytes signature = co_await std::move(signing);
    body.insert(body.end(), signature.begin(), signature.end());
    co_return body;
}

}  // namespace zenfa
