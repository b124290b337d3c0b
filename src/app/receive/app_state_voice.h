// Which voice-note format a chat takes. Every envelope says whether the app
// that wrote it plays Opus voice notes; the word is kept per contact and per
// group member as messages arrive, stamped with the message's writing time so
// that an older message never overrides what a newer one said. A peer that
// never said it gets WAV.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/wire/envelope.h"

namespace zenfa {

class AppStateReceive;
class VeskDb;

// The stored ability after an arrival: 0 never said, a positive time plays
// Opus (1: said without a time), minus a time does not. None when unchanged.
std::optional<std::int64_t> opusAfter(std::int64_t old, bool word, bool realMessage,
                                      std::optional<std::int64_t> writtenAt);
// An arrival with a message id that is not a receipt, control, pin, vote,
// reaction, edit or take-back: only these show that a peer lacks the word.
bool realMessage(const wire::UnwrappedMessage& message);

class AppStateVoice {
public:
    explicit AppStateVoice(AppStateReceive& receive) : receive_(receive) {}

    // Keeps the word of an arrival filed into `db`; never throws.
    QCoro::Task<void> takeOpus(std::string peerId, wire::UnwrappedMessage message, VeskDb* db);
    // Whether the contact, or every other member of the group, plays Opus;
    // false when it cannot be read.
    QCoro::Task<bool> opusFor(std::string peerId);
    QCoro::Task<bool> opusForGroup(std::string groupId);

private:
    VeskDb* chatDb(const std::string& peer, const std::optional<std::string>& group) const;
    AppStateReceive& receive_;
};

}  // namespace zenfa
