// The frames of a post-quantum restart: the bundle the asking side sends (a
// fresh Kyber prekey beside the signed prekey in use, device 1, no device
// key), the envelope that carries it in "rq", and its reading on the other
// side, which takes only a bundle of the peer's own identity.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <QCoroTask>

#include "core/wire/envelope.h"
#include "signal_ffi/ls_records.h"

namespace zenfa {

class SignalSession;
class ZenfaSignal;

// "ZDB1", the byte 1 and the bundle block of device 1.
QCoro::Task<LsBytes> phoneRestartBundle(SignalSession& signal, std::int64_t now);
// An envelope with an empty text, the sender fields, the writing time `at`
// and "rq": the bundle in padded Base64.
std::string pqRestartFrame(const wire::SenderInfo& sender, std::span<const std::uint8_t> bundle, std::int64_t at);
// The bundle of an "rq" text for the peer's identity key; throws when it does
// not read, is of another key, or is not device 1 without a device key.
LsBundle readRestartBundle(const ZenfaSignal& lib, const LsBytes& identity, const std::string& rq);

}  // namespace zenfa
