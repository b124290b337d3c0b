// The two checks around a content arrival: the scam shield, which flags a
// stranger's request once when it impersonates a contact or reads like a
// known scam, and the support ring of the developer's own device, where
// people writing through the developer chat become support chats whose
// messages ring one support summary instead of ordinary notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "core/util/json.h"
#include "core/wire/envelope.h"

namespace zenfa {

class VeskDb;

struct ShieldContact {
    std::string veskId;
    std::string nickname;
};

struct ShieldHit {
    std::string code;
    std::optional<std::string> who;
    Json toJson() const;
    bool operator==(const ShieldHit&) const = default;
};

struct ShieldResult {
    std::vector<ShieldHit> hits;
    bool flagged() const { return !hits.empty(); }
    // The first hit by the codes' order of weight; none when no hit has one of them.
    std::optional<ShieldHit> lead() const;
};

// The findings for a sender's words against the accepted contacts.
using ShieldCheck =
    std::function<ShieldResult(const std::vector<ShieldContact>& contacts, const std::string& sender, const std::string& text)>;

// The support chats kept on the developer's device.
class SupportChats {
public:
    virtual ~SupportChats() = default;
    virtual QCoro::Task<bool> has(std::string sender) = 0;
    // Files the sender's chat (reopening a closed one when `reopen`); true
    // when this opened or reopened it.
    virtual QCoro::Task<bool> file(std::string sender, bool reopen) = 0;
    // The chats with unread messages and the sum of their unread messages.
    virtual QCoro::Task<std::pair<std::int64_t, std::int64_t>> news() = 0;
    virtual QCoro::Task<std::optional<std::int64_t>> lastAlert() = 0;
    virtual QCoro::Task<void> alerted(std::string sender, std::int64_t at) = 0;
};

struct SupportStatus {
    bool fresh = false;  // this arrival opened or reopened the chat
    bool on = false;     // the sender has a support chat here
};

struct SupportMessage {
    std::string body, sender, msgUid, tag, title;
};

// What the two checks need from the rest of the program.
struct ShieldSupportHooks {
    ShieldCheck shieldCheck;                  // none: nothing is flagged
    std::function<bool(const VeskDb& db)> shieldOn;  // none: read from the preferences
    std::function<bool()> devInboxHere = [] { return false; };
    std::function<bool()> developerMode = [] { return false; };
    std::shared_ptr<SupportChats> supportChats;
    std::function<bool()> linkChecking = [] { return false; };
    std::function<void(const SupportMessage&)> showSupportMessage = [](const SupportMessage&) {};
    std::function<void()> clearSupportSummary = [] {};
    std::function<void(bool rings, std::int64_t chats, std::int64_t messages)> showSupportSummary =
        [](bool, std::int64_t, std::int64_t) {};
};

// A ring may sound again for a support contact after this long.
inline constexpr std::int64_t kSupportRingGapMs = 1'800'000;
bool supportRings(bool mayRing, std::optional<std::int64_t> lastAlert, std::int64_t now);

}  // namespace zenfa
