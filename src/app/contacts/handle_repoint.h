// Keeping a claimed handle pointed at oneself: invites are renewed and reset,
// and a claim may reach the registry although its answer is lost. The
// repointer checks the record, claims again with the current invite when it
// is missing or stale, and keeps a mark of the (handle, invite) pair known to
// be in place so that it does not claim again needlessly.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "app/contacts/handle_registry.h"

namespace zenfa {

inline constexpr std::string_view kHandleClaimedKey = "my_handle_claimed";
inline constexpr std::string_view kHandleBioKey = "my_handle_bio";

// Lower-case hex SHA-256 of handle, "\n" and the invite link.
std::string claimMark(std::string_view handle, std::string_view invite);
// A claim whose answer never came back (it may still have arrived).
bool claimUnanswered(std::string_view answer);

// "ok" when an unanswered claim is in place after all (the record names
// `faceKeyHex` and the invite), else the claim's own answer. `fetch` takes the
// record's path on the relay web host.
QCoro::Task<std::string> claimSeen(std::string handle, std::string invite, std::string answer,
                                   std::function<QCoro::Task<std::string>(std::string path)> fetch,
                                   std::function<std::string()> faceKey);

class HandleRepoint {
public:
    struct Ops {
        std::function<QCoro::Task<std::string>()> currentInvite;
        std::function<QCoro::Task<std::string>(std::string handle, std::string invite, std::string bio)> claimCall;
        // Fetches a record's path on the relay web host (the caller adds the host).
        std::function<QCoro::Task<std::string>(std::string path)> fetch;
        std::function<std::string()> faceKey;
        std::function<QCoro::Task<std::optional<std::string>>(std::string key)> readSecure;
        // A null value deletes the key.
        std::function<QCoro::Task<void>(std::string key, std::optional<std::string> value)> writeSecure;
    };

    explicit HandleRepoint(Ops ops) : ops_(std::move(ops)) {}

    QCoro::Task<HandleAtRegistry> check(std::string handle);
    // The claim answer, or nothing when no claim was made. `still` is asked
    // just before claiming.
    QCoro::Task<std::optional<std::string>> repoint(std::string handle, bool force = false,
                                                    std::function<bool()> still = {});
    QCoro::Task<void> claimed(std::string handle, std::string invite);
    QCoro::Task<void> forget();

private:
    Ops ops_;
};

// The wait before a repoint: 5 s and 0 to 55 s more.
std::int64_t repointDelaySeconds(const RandomBelow& random = secureBelow);
// The pause after `failures` failed tries: 1, 2, 4, 8, then 15 minutes.
std::int64_t repointRetryMinutes(int failures);
// The localised line for a registry answer, compared whole.
std::string handleRefusalLine(std::string_view answer, std::string_view handle);

}  // namespace zenfa
