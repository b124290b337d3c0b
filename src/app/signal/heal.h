// Heals: the signed ZHB1 body that carries a fresh prekey block of the
// sender's main device (and, after a restore, the day from which the peer
// should send again), its control text, and the checks a received heal must
// pass after the library has verified its layout and signature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QCoroTask>

#include "app/signal/signal_session.h"
#include "signal_ffi/ls_readers.h"

namespace zenfa {

// The signed prekey that sessions use now and a fresh Kyber prekey made for heals.
struct HealPreKeys {
    LsPreKey spk, kyber;
};
QCoro::Task<HealPreKeys> freshHealPreKeys(SignalSession& session, std::int64_t nowMs);

// `since` must be a whole day in hours (0 or more, a multiple of 24).
QCoro::Task<LsBytes> makeHeal(SignalSession& session, std::int64_t nowMs, LsBytes theirIdentity,
                              std::optional<std::int64_t> since);

}  // namespace zenfa
