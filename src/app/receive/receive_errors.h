// The errors that steer the receive passes. None of them is a failure of the
// program: each tells a pass what to do with the frame it was filing.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace zenfa {

class VeskDb;

// A room's first-contact frame waits while its room is busy; it comes again.
class KnockWaits : public std::runtime_error {
public:
    KnockWaits() : std::runtime_error("KnockWaits") {}
};

// A first-contact frame was kept for the first-contact round, or is being
// replayed and still cannot be filed; it comes again.
class FirstWaits : public std::runtime_error {
public:
    FirstWaits() : std::runtime_error("FirstWaits") {}
};

// The peer's held shelf is full and this message would take a new place on
// it. `mediaId` is empty for a message without media.
class ShelfFull : public std::runtime_error {
public:
    ShelfFull(std::optional<std::string> peerId, std::string media)
        : std::runtime_error("ShelfFull"), peer(std::move(peerId)), mediaId(std::move(media)) {}
    std::optional<std::string> peer;
    std::string mediaId;
};

namespace arrival {
// The arrival comes from a stranger and waits on the held shelf of `db`.
class HeldIn : public std::runtime_error {
public:
    explicit HeldIn(VeskDb& into) : std::runtime_error("HeldIn"), db(&into) {}
    VeskDb* db;
};
}  // namespace arrival

// The first message from a stranger carried no valid proof of work.
class NoProof : public std::runtime_error {
public:
    NoProof() : std::runtime_error("NoProof") {}
};

// The pairing side refused a first contact; `reason` goes to its failure log.
class FirstRefused : public std::runtime_error {
public:
    explicit FirstRefused(std::string why) : std::runtime_error("FirstRefused"), reason(std::move(why)) {}
    std::string reason;
};

// A tagged frame whose owner is not part of this build; it comes again.
class NoOwner : public std::runtime_error {
public:
    explicit NoOwner(const std::string& road) : std::runtime_error("NoOwner: " + road) {}
};

}  // namespace zenfa
