// The record of how alive the program has been: the last relay poll tick,
// the last receive pass that took a frame in, poll silences over five
// minutes, and the platform's drain runs. It survives restarts through the
// preference store. While the quiet container is shown, every figure from
// before its session began is hidden, and traffic that may belong to the
// closed vault is left out of the transport figures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "core/util/json.h"

namespace zenfa {

class Timer;

// The five kept figures, written together.
struct RunRecord {
    std::int64_t lastListen = 0;  // "hb.listen"
    std::int64_t lastDrain = 0;   // "hb.drain"
    std::vector<std::string> gaps;  // "hb.gaps": "start-end", oldest first, at most 24
    std::int64_t jobRuns = 0;     // "hb.jobs"
    std::int64_t lastJob = 0;     // "hb.jobAt"
    bool operator==(const RunRecord&) const = default;
};

class RunHistory {
public:
    static constexpr std::size_t kMaxGaps = 24;

    // The preference store and the facts of the current session.
    struct Hooks {
        std::function<QCoro::Task<void>(RunRecord record)> write;
        std::function<QCoro::Task<std::optional<RunRecord>>()> load;
        std::function<void(std::int64_t at)> writeDeliveryBeat = [](std::int64_t) {};
        std::function<bool()> quiet = [] { return false; };
        std::function<bool()> vaultOpen = [] { return false; };
        std::function<bool()> wipeBegun = [] { return false; };
        std::function<std::string()> deliveryMode = [] { return std::string("always"); };
        // The listen keys of hidden chats (the vault router's).
        std::function<std::set<std::string>()> hiddenKeys = [] { return std::set<std::string>(); };
    } hooks;

    RunHistory();
    ~RunHistory();

    // Each relay poll tick that runs.
    void _beat();
    // The first frame a receive pass took in.
    void _noteDrain();
    // The platform asked for a drain run.
    void noteJobRun();
    QCoro::Task<> loadHeartbeat();
    QCoro::Task<> clearHeartbeatHistory();
    // The 300 s delivery heartbeat, kept only in the "always" mode.
    void _startHeartbeat();

    // The session switch marks the start of a quiet session.
    void quietBegan(std::int64_t at);
    void sealedForVault(std::int64_t at) { lastSealedAt_ = at; }

    // What the diagnostics page shows.
    std::vector<std::string> gaps() const;
    std::int64_t jobRuns() const;
    std::int64_t lastJobAt() const { return _since(record_.lastJob); }
    std::int64_t lastListenAt() const { return _since(record_.lastListen); }
    std::int64_t lastDrainAt() const { return hooks.quiet() ? 0 : record_.lastDrain; }
    // Seconds since the epoch of the last relay event shown.
    std::int64_t shownRelayIn(const Json& transport) const;
    struct Traffic {
        std::int64_t received = -1, sent = -1, subscriptions = 0;
        bool operator==(const Traffic&) const = default;
    };
    Traffic shownTraffic(const Json& transport) const;
    // The keeps-stopping card: a phone path, never due on the computer.
    bool nudgeDue() const { return false; }

    bool _beforeQuiet(std::int64_t t) const;
    std::int64_t _since(std::int64_t t) const { return _beforeQuiet(t) ? 0 : t; }
    std::int64_t pollRunSince() const { return pollRunSince_; }
    // The figures as kept, without the quiet masks.
    const RunRecord& record() const { return record_; }

private:
    void writeRecord();
    bool maySealedAt(std::int64_t t) const;

    RunRecord record_;
    std::int64_t beatWritten_ = 0;
    std::int64_t pollRunSince_ = 0;
    std::int64_t quietSince_ = 0;
    std::int64_t jobRunsAtQuiet_ = 0;
    std::int64_t lastSealedAt_ = 0;
    std::unique_ptr<Timer> heartbeat_;
};

}  // namespace zenfa
