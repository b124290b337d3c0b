#include "app/contacts/first_contact.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/runtime/trace.h"
#include "core/util/json.h"
#include "core/wire/routing.h"

namespace zenfa {

namespace {

constexpr std::array<std::int64_t, 4> kCounterPauses = {2'000, 10'000, 60'000, 300'000};
constexpr std::array<std::int64_t, 4> kListenPauses = {5'000, 15'000, 60'000, 300'000};

bool fcDevId(std::string id) {
    const auto first = id.find_first_not_of(" \t\r\n");
    id = first == std::string::npos ? std::string() : id.substr(first);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::tolower(c); });
    return id.rfind("dev:", 0) == 0;
}

}  // namespace

FirstContactAddress::~FirstContactAddress() {
    cancel(counterRetry_);
    cancel(listenRetry_);
}

void FirstContactAddress::noteOf(const std::string& text) const {
    if (ports.note)
        ports.note(text);
    else
        trace(text);
}

void FirstContactAddress::cancel(std::optional<Clock::TimerId>& timer) {
    if (timer) Clock::current().cancel(*timer);
    timer.reset();
}

QCoro::Task<void> FirstContactAddress::loadFirstContact() {
    cancel(counterRetry_);
    try {
        const auto stored = ports.read ? ports.read("fc_counter") : std::nullopt;
        std::int64_t value = 0;
        if (stored) {
            try {
                value = std::stoll(*stored);
            } catch (const std::exception&) {
                value = 0;
            }
        }
        counter_ = value;
        counterUnreadable_ = false;
        counterFailures_ = 0;
    } catch (const std::exception& error) {
        counterUnreadable_ = true;
        wire::firstFails().note("counter", Clock::current().nowMs());
        noteOf("first contact: counter unreadable (" + exceptionTypeName(error) + ")");
        const std::int64_t pause = kCounterPauses[std::min<std::size_t>(counterFailures_, 3)];
        ++counterFailures_;
        counterRetry_ = Clock::current().schedule(Millis(pause), [this] {
            counterRetry_.reset();
            loadFirstContact();
        });
        co_return;
    }
    if (loaded_) co_return;
    try {
        const auto map = ports.read ? ports.read("peer_fc") : std::nullopt;
        if (map && !map->empty()) {
            const Json parsed = Json::parse(*map);
            if (!parsed.is_object()) throw std::invalid_argument("not an object");
            for (auto it = parsed.begin(); it != parsed.end(); ++it) peerFc_[it.key()] = it.value().get<std::string>();
        }
    } catch (const std::exception& error) {
        peerUnreadable_ = true;
        noteOf("peer fc map unreadable, kept as it is: " + exceptionTypeName(error));
    }
    auto sweeping = sweepPeerFc();
    co_await std::move(sweeping);
    loaded_ = true;
    auto listening = listenFirstContact();
    co_await std::move(listening);
    ports.repointSoon();
    ports.notify();
}

QCoro::Task<void> FirstContactAddress::listenFirstContact() {
    cancel(listenRetry_);
    if (ports.linkedRole()) co_return;
    std::string answer = "error: no engine";
    if (ports.subscribe) {
        try {
            auto asking = ports.subscribe(counter_);
            answer = co_await std::move(asking);
        } catch (const std::exception& error) {
            answer = "error: " + exceptionTypeName(error);
        }
    }
    if (answer == "ok") {
        listenFailures_ = 0;
        co_return;
    }
    wire::firstFails().note("listen", Clock::current().nowMs());
    noteOf("first contact: not listened on (" + answer + ")");
    const std::int64_t pause = kListenPauses[std::min<std::size_t>(listenFailures_, 3)];
    ++listenFailures_;
    listenRetry_ = Clock::current().schedule(Millis(pause), [this] {
        listenRetry_.reset();
        listenFirstContact();
    });
}

QCoro::Task<void> FirstContactAddress::checkFirstListener() {
    if (ports.quiet() || ports.linkedRole()) co_return;
    if (!loaded_) {
        if (counterUnreadable_ && !counterRetry_) {
            auto loading = loadFirstContact();
            co_await std::move(loading);
        }
        co_return;
    }
    if (listenRetry_ || !ports.relays) co_return;
    std::int64_t count = 0;
    try {
        auto asking = ports.relays();
        count = co_await std::move(asking);
    } catch (const std::exception&) {
        co_return;
    }
    if (count > 0) co_return;
    wire::firstFails().note("deaf", Clock::current().nowMs());
    noteOf("first contact: listener on no relay (" + std::to_string(count) + "), listening again");
    auto listening = listenFirstContact();
    co_await std::move(listening);
}

std::optional<std::string> FirstContactAddress::peerFcFor(const std::string& peer) const {
    if (fcDevId(peer)) {
        if (peer == "dev:m1") return ports.devFc();
        return std::nullopt;
    }
    auto it = peerFc_.find(peer);
    if (it == peerFc_.end()) return std::nullopt;
    return it->second;
}

void FirstContactAddress::writePeerFc() {
    if (peerUnreadable_ || !ports.write) return;
    Json map = Json::object();
    for (const auto& [peer, fc] : peerFc_) map[peer] = fc;
    ports.write("peer_fc", map.dump());
}

void FirstContactAddress::rememberPeerFc(const std::string& peer, const std::string& fc) {
    if (ports.devCardClaim(peer, fc)) return;
    peerFc_[peer] = fc;
    writePeerFc();
}

void FirstContactAddress::forgetPeerFc(const std::string& peer) {
    if (peerFc_.erase(peer) > 0) writePeerFc();
}

QCoro::Task<void> FirstContactAddress::sweepPeerFc() {
    if (peerUnreadable_ || peerFc_.empty()) co_return;
    try {
        if (ports.read && ports.read("peer_fc_swept") == std::optional<std::string>("1")) co_return;
        std::vector<std::string> gone;
        for (const auto& [peer, fc] : peerFc_) {
            if (fcDevId(peer) || !ports.settled) continue;
            auto asking = ports.settled(peer);
            if (co_await std::move(asking)) gone.push_back(peer);
        }
        for (const auto& peer : gone) peerFc_.erase(peer);
        if (!gone.empty()) writePeerFc();
        if (ports.write) ports.write("peer_fc_swept", "1");
    } catch (const std::exception& error) {
        noteOf("peer fc: not swept (" + exceptionTypeName(error) + ")");
    }
}

QCoro::Task<void> FirstContactAddress::resetInviteAddress() {
    auto run = [](const std::function<QCoro::Task<void>()>& step) -> QCoro::Task<void> {
        if (!step) co_return;
        auto running = step();
        co_await std::move(running);
    };
    if (ports.quiet()) {
        auto resetting = run(ports.resetDecoyInvite);
        co_await std::move(resetting);
        ports.notify();
        co_return;
    }
    if (ports.devMode()) co_return;
    for (const auto* step :
         {&ports.signalReadyForReset, &ports.retryFirsts, &ports.resetMyInvite, &ports.forgetAllFirst}) {
        auto running = run(*step);
        co_await std::move(running);
    }
    if (!counterUnreadable_) {
        auto rotating = run(ports.rotateInvitePreKey);
        co_await std::move(rotating);
        ++counter_;
        if (ports.write) ports.write("fc_counter", std::to_string(counter_));
        listenFirstContact();
    }
    auto repointing = run(ports.repointNow);
    co_await std::move(repointing);
    ports.notify();
}

}  // namespace zenfa
