#include "app/contacts/pq_restart_frames.h"

#include <stdexcept>

#include "app/contacts/invite_format.h"
#include "app/contacts/pq_restart.h"
#include "app/signal/heal.h"
#include "app/signal/signal_session.h"
#include "core/util/encoding.h"
#include "core/util/json.h"
#include "signal_ffi/zenfa_signal.h"

namespace zenfa {

QCoro::Task<LsBytes> phoneRestartBundle(SignalSession& signal, std::int64_t now) {
    auto fresh = freshHealPreKeys(signal, now);
    const HealPreKeys keys = co_await std::move(fresh);
    const LsBytes block = bundleBlock(keys.kyber, static_cast<std::uint32_t>(signal.registrationId()), keys.spk);
    co_return restartBundleBytes(block);
}

std::string pqRestartFrame(const wire::SenderInfo& sender, std::span<const std::uint8_t> bundle, std::int64_t at) {
    wire::WrapOptions options;
    options.sender = sender;
    options.writtenAt = at;
    Json object = wire::envelopeObject("", options);
    object["rq"] = toBase64(bundle);
    return std::string(wire::kEnvelopePrefix) + dumpJson(object);
}

LsBundle readRestartBundle(const ZenfaSignal& lib, const LsBytes& identity, const std::string& rq) {
    const auto bytes = fromBase64(rq);
    if (!bytes) throw std::invalid_argument("pq restart: not Base64");
    LsBlock block = lib.parseDeviceBundle(*bytes, identity);
    if (block.deviceId != 1 || block.deviceKey) throw std::invalid_argument("pq restart: not the phone's bundle");
    return std::move(block.bundle);
}

}  // namespace zenfa
