#include "app/contacts/handle_claimer.h"

#include <algorithm>

#include "app/contacts/handle_repoint.h"

namespace zenfa {
namespace {

std::string trimLower(const std::string& text) {
    std::size_t b = 0, e = text.size();
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    std::string out = text.substr(b, e - b);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

constexpr const char* kBadAnswer = "error: bad answer from the registry";

QCoro::Task<void> runInvite(ClaimInviteOp op, std::shared_ptr<std::pair<bool, std::optional<std::string>>> state) {
    try {
        auto getting = op();
        state->second = co_await std::move(getting);
    } catch (...) {
    }
    state->first = true;
}

// The invite, or none when the operation gives none or takes longer than `limit`.
QCoro::Task<std::optional<std::string>> inviteWithin(ClaimInviteOp op, Millis limit) {
    auto state = std::make_shared<std::pair<bool, std::optional<std::string>>>();
    runInvite(std::move(op), state);
    const std::int64_t start = Clock::current().steadyMs();
    while (!state->first && Clock::current().steadyMs() - start < limit.count()) co_await sleepFor(Millis(20));
    co_return state->first ? state->second : std::nullopt;
}

}  // namespace

ClaimsInFlight& ClaimsInFlight::shared() {
    static ClaimsInFlight counter;
    return counter;
}

void ClaimsInFlight::add(int by) {
    value_ += by;
    emit changed();
}

bool claimInFlight() { return ClaimsInFlight::shared().value() > 0; }

ClaimInviteOp& claimInvite() {
    static ClaimInviteOp op;
    return op;
}

std::vector<std::string> handleCandidates(const std::string& handle, const RandomBelow& random) {
    std::vector<std::string> out;
    for (int attempt = 0; attempt < 20 && out.size() < 3; ++attempt) {
        std::string number(1, static_cast<char>('1' + random(9)));
        const int more = random(2) == 0 ? 1 : 2;
        for (int i = 0; i < more; ++i) number.push_back(static_cast<char>('0' + random(10)));
        const std::string separator = random(2) == 0 ? "_" : "";
        const std::size_t room = 20 - separator.size() - number.size();
        const std::string candidate = handle.substr(0, std::min(room, handle.size())) + separator + number;
        if (handleShape(candidate) && candidate != handle &&
            std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(candidate);
    }
    return out;
}

QCoro::Task<std::string> unreached(const RandomBelow& random) {
    co_await sleepFor(Millis(2000 + static_cast<std::int64_t>(random(6001))));
    co_return kBadAnswer;
}

HandleClaimer::HandleClaimer(Field field, Ops ops, QObject* parent)
    : QObject(parent), field_(std::move(field)), ops_(std::move(ops)) {
    servicesSeen_ = ops_.servicesReady && ops_.servicesReady();
}

HandleClaimer::~HandleClaimer() { dispose(); }

std::string HandleClaimer::typed() const { return trimLower(field_.text ? field_.text() : ""); }

void HandleClaimer::notify() {
    if (!disposed_) emit changed();
}

void HandleClaimer::startAsking() {
    askingTimer_.start(kSlowAfter, false, [this] {
        slow_ = true;
        notify();
    });
}

void HandleClaimer::onTyped(const std::string& text) {
    typingTimer_.stop();
    askingTimer_.stop();
    slow_ = false;
    suggestion_.reset();
    const std::string t = trimLower(text);
    if (t.empty() || !handleShape(t)) {
        status_ = t.empty() ? "" : "shape";
        notify();
        return;
    }
    status_ = "checking";
    notify();
    typingTimer_.start(kTypingPause, false, [this, t] { checkTyped(t); });
}

QCoro::Task<std::string> HandleClaimer::ask(std::string handle) {
    if (!ops_.servicesReady || !ops_.servicesReady()) co_return "error: no tor";
    const bool quiet = ops_.quiet && ops_.quiet();
    auto asking = quiet ? ops_.decoyCheck(handle) : ops_.check(handle);
    co_return co_await std::move(asking);
}

QCoro::Task<void> HandleClaimer::checkTyped(std::string handle) {
    auto alive = alive_;
    startAsking();
    std::string answer;
    try {
        auto asking = ask(handle);
        answer = co_await std::move(asking);
    } catch (...) {
        answer = kBadAnswer;
    }
    if (!*alive || disposed_ || typed() != handle) co_return;
    askingTimer_.stop();
    status_ = answer;
    notify();
    waitingForTor_ = answer == "error: no tor";
    if (waitingForTor_) servicesSeen_ = ops_.servicesReady && ops_.servicesReady();
    if (answer == "taken") co_await suggest(handle);
}

QCoro::Task<void> HandleClaimer::suggest(std::string handle) {
    auto alive = alive_;
    for (const std::string& candidate : handleCandidates(handle, ops_.random)) {
        if (!*alive || disposed_) co_return;
        std::string answer;
        try {
            auto asking = ask(candidate);
            answer = co_await std::move(asking);
        } catch (...) {
            co_return;
        }
        if (!*alive || disposed_ || typed() != handle || status_ != "taken") co_return;
        if (answer == "free") {
            suggestion_ = candidate;
            notify();
            co_return;
        }
        if (answer != "taken") co_return;
    }
}

void HandleClaimer::servicesMoved() {
    const bool ready = ops_.servicesReady && ops_.servicesReady();
    const bool cameUp = ready && !servicesSeen_;
    servicesSeen_ = ready;
    if (!waitingForTor_ || !cameUp || status_ != "error: no tor") return;
    waitingForTor_ = false;
    onTyped(field_.text ? field_.text() : "");
}

void HandleClaimer::useSuggestion() {
    if (!suggestion_) return;
    const std::string s = *suggestion_;
    if (field_.setText) field_.setText(s);
    onTyped(s);
}

QCoro::Task<std::optional<std::string>> HandleClaimer::claim(std::string bio) {
    const std::string handle = typed();
    if (handle.empty() || status_ != "free" || claiming_ || (ops_.linkedDevice && ops_.linkedDevice()))
        co_return std::nullopt;
    auto alive = alive_;
    claiming_ = true;
    ClaimsInFlight::shared().add(1);
    startAsking();
    notify();
    struct Settle {
        HandleClaimer* self;
        std::shared_ptr<bool> alive;
        ~Settle() {
            ClaimsInFlight::shared().add(-1);
            if (!*alive) return;
            self->claiming_ = false;
            self->askingTimer_.stop();
            self->notify();
        }
    } settle{this, alive};
    std::string answer;
    if (ops_.quiet && ops_.quiet()) {
        auto waiting = unreached(ops_.random);
        answer = co_await std::move(waiting);
        co_return answer;
    }
    std::optional<std::string> invite;
    if (claimInvite()) {
        auto getting = inviteWithin(claimInvite(), Millis(90'000));
        invite = co_await std::move(getting);
    }
    if (!invite) co_return std::string(kBadAnswer);
    auto claiming = ops_.claimCall(handle, *invite, bio);
    answer = co_await std::move(claiming);
    auto seeing = claimSeen(handle, *invite, answer, ops_.fetch, ops_.faceKey);
    answer = co_await std::move(seeing);
    if (answer == "ok" && *alive && ops_.setMyHandle) {
        auto setting = ops_.setMyHandle(handle, bio, *invite);
        co_await std::move(setting);
    }
    co_return answer;
}

void HandleClaimer::reset() {
    typingTimer_.stop();
    askingTimer_.stop();
    status_.clear();
    suggestion_.reset();
    notify();
}

void HandleClaimer::dispose() {
    if (disposed_) return;
    waitingForTor_ = false;
    disposed_ = true;
    *alive_ = false;
    typingTimer_.stop();
    askingTimer_.stop();
}

}  // namespace zenfa
