#include "app/send/run_history.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {
constexpr std::int64_t kNewRunAfterMs = 10'000;
constexpr std::int64_t kGapOverMs = 300'000;
constexpr std::int64_t kWriteEveryMs = 60'000;
constexpr Millis kDeliveryBeat{300'000};

std::int64_t historyNow() { return Clock::current().nowMs(); }

QCoro::Task<void> historyNotWritten(RunRecord) { co_return; }
QCoro::Task<std::optional<RunRecord>> historyNotKept() { co_return std::nullopt; }

// Runs a write to its end; a failed write is dropped.
QCoro::Task<> historyWrite(std::function<QCoro::Task<void>(RunRecord)> write, RunRecord record) {
    try {
        co_await write(std::move(record));
    } catch (const std::exception&) {
    }
}

std::int64_t gapStart(const std::string& gap) {
    std::int64_t start = 0;
    const std::size_t dash = gap.find('-');
    const std::string head = gap.substr(0, dash);
    auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), start);
    if (error != std::errc() || end != head.data() + head.size()) return 0;
    return start;
}

std::int64_t intField(const Json& map, const char* key, std::int64_t otherwise) {
    if (!map.is_object() || !map.contains(key) || !map[key].is_number()) return otherwise;
    return map[key].is_number_integer() ? map[key].get<std::int64_t>()
                                        : static_cast<std::int64_t>(map[key].get<double>());
}
}  // namespace

RunHistory::RunHistory() {
    hooks.write = [](RunRecord record) { return historyNotWritten(std::move(record)); };
    hooks.load = [] { return historyNotKept(); };
}

RunHistory::~RunHistory() = default;

void RunHistory::writeRecord() { historyWrite(hooks.write, record_); }

void RunHistory::_beat() {
    const std::int64_t t = historyNow();
    if (pollRunSince_ == 0 || t - record_.lastListen > kNewRunAfterMs) pollRunSince_ = t;
    if (record_.lastListen > 0 && t - record_.lastListen > kGapOverMs) {
        record_.gaps.push_back(std::to_string(record_.lastListen) + "-" + std::to_string(t));
        while (record_.gaps.size() > kMaxGaps) record_.gaps.erase(record_.gaps.begin());
        trace("heartbeat: gap of " + std::to_string((t - record_.lastListen) / 60'000) + "m");
        record_.lastListen = t;
        writeRecord();
    }
    record_.lastListen = t;
    if (t - beatWritten_ > kWriteEveryMs) {
        beatWritten_ = t;
        writeRecord();
    }
}

void RunHistory::_noteDrain() {
    record_.lastDrain = historyNow();
    writeRecord();
}

void RunHistory::noteJobRun() {
    ++record_.jobRuns;
    record_.lastJob = historyNow();
    writeRecord();
}

QCoro::Task<> RunHistory::loadHeartbeat() {
    try {
        std::optional<RunRecord> kept = co_await hooks.load();
        if (kept) {
            record_ = *kept;
            while (record_.gaps.size() > kMaxGaps) record_.gaps.erase(record_.gaps.begin());
        }
    } catch (const std::exception&) {
        // what was read stays
    }
}

QCoro::Task<> RunHistory::clearHeartbeatHistory() {
    record_.gaps.clear();
    record_.jobRuns = 0;
    record_.lastJob = 0;
    co_await historyWrite(hooks.write, record_);
}

void RunHistory::_startHeartbeat() {
    heartbeat_.reset();
    if (hooks.deliveryMode() != "always") return;
    auto beat = [this] {
        if (!hooks.wipeBegun()) hooks.writeDeliveryBeat(historyNow());
    };
    beat();
    heartbeat_ = std::make_unique<Timer>();
    heartbeat_->start(kDeliveryBeat, true, beat);
}

void RunHistory::quietBegan(std::int64_t at) {
    quietSince_ = at;
    jobRunsAtQuiet_ = record_.jobRuns;
}

bool RunHistory::_beforeQuiet(std::int64_t t) const { return hooks.quiet() && (quietSince_ < 1 || t < quietSince_); }

std::vector<std::string> RunHistory::gaps() const {
    if (!hooks.quiet()) return record_.gaps;
    std::vector<std::string> shown;
    if (quietSince_ == 0) return shown;
    for (const std::string& gap : record_.gaps)
        if (gapStart(gap) >= quietSince_) shown.push_back(gap);
    return shown;
}

std::int64_t RunHistory::jobRuns() const {
    if (!hooks.quiet()) return record_.jobRuns;
    if (quietSince_ < 1) return 0;
    return std::max<std::int64_t>(0, record_.jobRuns - jobRunsAtQuiet_);
}

bool RunHistory::maySealedAt(std::int64_t t) const {
    return !hooks.vaultOpen() && lastSealedAt_ > 0 && lastSealedAt_ >= record_.lastDrain && lastSealedAt_ + 1000 >= t;
}

std::int64_t RunHistory::shownRelayIn(const Json& transport) const {
    if (hooks.quiet()) return 0;
    const std::int64_t r = intField(transport, "lastEvRecv", 0);
    if (r > 0 && maySealedAt(r * 1000)) return record_.lastDrain / 1000;
    return r;
}

RunHistory::Traffic RunHistory::shownTraffic(const Json& transport) const {
    if (hooks.quiet()) return Traffic{-1, -1, 0};
    Traffic shown;
    shown.subscriptions = intField(transport, "sub_count", 0);
    shown.received = intField(transport, "secs_since_recv", -1);
    shown.sent = intField(transport, "secs_since_send", -1);
    if (hooks.vaultOpen()) return shown;
    const std::set<std::string> hidden = hooks.hiddenKeys();
    std::int64_t hiddenCount = static_cast<std::int64_t>(hidden.size());
    if (transport.is_object() && transport.contains("subs") && transport["subs"].is_array()) {
        hiddenCount = 0;
        for (const Json& sub : transport["subs"])
            if (sub.is_string() && hidden.contains(sub.get<std::string>())) ++hiddenCount;
    }
    const std::int64_t t = historyNow();
    if (shown.received >= 0 && maySealedAt(t - shown.received * 1000))
        shown.received = record_.lastDrain > 0 ? std::max<std::int64_t>(0, (t - record_.lastDrain) / 1000) : -1;
    shown.subscriptions = std::max<std::int64_t>(0, shown.subscriptions - hiddenCount);
    return shown;
}

}  // namespace zenfa
