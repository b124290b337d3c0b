#include "app/contacts/handle_repoint.h"

#include <sodium.h>

#include <algorithm>

#include "core/util/encoding.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"

namespace zenfa {

std::string claimMark(std::string_view handle, std::string_view invite) {
    const std::string text = std::string(handle) + "\n" + std::string(invite);
    std::uint8_t digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return toHex(digest);
}

bool claimUnanswered(std::string_view answer) {
    return answer.substr(0, 16) == "error: no answer" || answer == "error: bad answer from the registry";
}

QCoro::Task<std::string> claimSeen(std::string handle, std::string invite, std::string answer,
                                   std::function<QCoro::Task<std::string>(std::string path)> fetch,
                                   std::function<std::string()> faceKey) {
    if (!claimUnanswered(answer)) co_return answer;
    std::string record;
    try {
        record = co_await fetch(std::string(kHandleRecordPath) + handle);
    } catch (...) {
        co_return answer;
    }
    if (judgeHandle(record, handle, invite, faceKey()) == HandleAtRegistry::mine) co_return "ok";
    co_return answer;
}

QCoro::Task<std::optional<std::string>> HandleRepoint::repoint(std::string handle, bool force,
                                                               std::function<bool()> still) {
    const std::string invite = co_await ops_.currentInvite();
    const std::string mark = claimMark(handle, invite);
    if (!force) {
        const std::optional<std::string> stored = co_await ops_.readSecure(std::string(kHandleClaimedKey));
        if (stored == mark) co_return std::nullopt;
    }
    const std::optional<std::string> storedBio = co_await ops_.readSecure(std::string(kHandleBioKey));
    const std::string bio = storedBio.value_or("");
    if (still && !still()) co_return std::nullopt;
    std::string answer = co_await ops_.claimCall(handle, invite, bio);
    answer = co_await claimSeen(handle, invite, std::move(answer), ops_.fetch, ops_.faceKey);
    if (answer == "ok") co_await ops_.writeSecure(std::string(kHandleClaimedKey), mark);
    co_return answer;
}

QCoro::Task<HandleAtRegistry> HandleRepoint::check(std::string handle) {
    const std::string invite = co_await ops_.currentInvite();
    const std::string record = co_await ops_.fetch(std::string(kHandleRecordPath) + handle);
    const HandleAtRegistry at = judgeHandle(record, handle, invite, ops_.faceKey());
    switch (at) {
    case HandleAtRegistry::mine:
        co_await ops_.writeSecure(std::string(kHandleClaimedKey), claimMark(handle, invite));
        co_return at;
    case HandleAtRegistry::foreign:
    case HandleAtRegistry::unknown: co_return at;
    case HandleAtRegistry::missing:
    case HandleAtRegistry::stale: break;
    }
    const std::optional<std::string> answer = co_await repoint(handle, true);
    if (answer == "ok") co_return HandleAtRegistry::mine;
    if (answer && answer->find("taken") != std::string::npos) co_return HandleAtRegistry::foreign;
    co_return HandleAtRegistry::unknown;
}

QCoro::Task<void> HandleRepoint::claimed(std::string handle, std::string invite) {
    co_await ops_.writeSecure(std::string(kHandleClaimedKey), claimMark(handle, invite));
}

QCoro::Task<void> HandleRepoint::forget() { co_await ops_.writeSecure(std::string(kHandleClaimedKey), std::nullopt); }

std::int64_t repointDelaySeconds(const RandomBelow& random) { return 5 + static_cast<std::int64_t>(random(56)); }

std::int64_t repointRetryMinutes(int failures) {
    const int f = std::max(failures - 1, 0);
    return std::min<std::int64_t>(std::int64_t{1} << std::min(f, 4), 15);
}

std::string handleRefusalLine(std::string_view answer, std::string_view handle) {
    const auto& t = l10n();
    if (answer == "error: taken") return std::string(t.handleThatHandleIsTaken());
    if (answer == "error: not yours") return DeskWords(t).handleIsNotYoursOnShown(handle);
    if (answer == "error: clock") return std::string(DeskWords(t).handleCheckClockShown());
    if (answer == "error: busy") return std::string(t.handleRegistryBusy());
    if (answer == "error: no tor") return std::string(t.handleNeedsTor());
    if (answer == "error: full") return std::string(t.handleRefusedFull());
    if (answer == "error: older") return std::string(t.handleRefusedOlder());
    if (answer == "error: bad invite") return std::string(t.handleRefusedBadInvite());
    if (answer == "error: invite not yours") return std::string(t.handleRefusedNotYourInvite());
    if (answer == "error: update") return std::string(t.handleRefusedUpdate());
    if (answer == "error: refused") return std::string(t.handleRefused());
    return std::string(t.handleRegistryFailed());
}

}  // namespace zenfa
