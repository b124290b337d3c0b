#include "app/contacts/pair_codes.h"

#include <charconv>
#include <vector>

#include "app/contacts/link_text.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/within.h"
#include "core/runtime/trace.h"
#include "core/util/secure_bytes.h"

namespace zenfa {
namespace {

bool skipped(char32_t c) {
    return c == 0x20 || c == 0x2D || c == 0xA0 || c == 0x61C || c == 0x200E || c == 0x200F || c == 0x2011 ||
           c == 0x202F || (c >= 0x2066 && c <= 0x2069);
}

// The ASCII digit of a digit of one of the five scripts, or 0.
char digitOf(char32_t c) {
    for (char32_t base : {char32_t(0x30), char32_t(0x660), char32_t(0x6F0), char32_t(0x966), char32_t(0xFF10)})
        if (c >= base && c < base + 10) return static_cast<char>('0' + (c - base));
    return 0;
}

// Words separated by single blanks; an empty word where two blanks meet.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t blank = text.find(' ', from);
        out.emplace_back(text.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from));
        if (blank == std::string_view::npos) break;
        from = blank + 1;
    }
    return out;
}

std::optional<std::int64_t> integerOf(std::string_view word) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The job handle of "ok <handle> ...", or nothing.
std::optional<std::int64_t> handleIn(std::string_view answer) {
    const auto w = words(answer);
    if (w.size() < 2 || w[0] != "ok") return std::nullopt;
    return integerOf(w[1]);
}

std::int64_t now() { return Clock::current().nowMs(); }

void noteFailure(std::exception_ptr e) { trace(failureNote("pair", "not let go", e)); }

QCoro::Task<void> closeWith(std::shared_ptr<const PairHooks> hooks, std::int64_t handle) {
    co_await hooks->close(handle);
}
QCoro::Task<void> dropWith(std::shared_ptr<const PairHooks> hooks, PairMine mine) {
    co_await hooks->drop(std::move(mine));
}

}  // namespace

std::optional<std::string> pairDigits(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = link_text::next(text, at);
        if (skipped(c)) continue;
        const char d = digitOf(c);
        if (!d) return std::nullopt;
        out.push_back(d);
    }
    return out;
}

bool pairOldCode(std::string_view text) {
    const auto digits = pairDigits(text);
    return digits && digits->size() == 6;
}

std::string pairCodeShown(std::string_view digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i == 2 || i == 5) out.push_back(' ');
        out.push_back(digits[i]);
    }
    return out;
}

PairCodeEdit PairCodeFormatter::formatEditUpdate(std::string_view, std::string_view newText) {
    std::string digits;
    std::size_t at = 0;
    while (at < newText.size() && digits.size() < 8) {
        const char d = digitOf(link_text::next(newText, at));
        if (d) digits.push_back(d);
    }
    PairCodeEdit edit;
    edit.text = pairCodeShown(digits);
    edit.caret = edit.text.size();  // ASCII only: bytes are code points
    return edit;
}

PairHooks withEnginePairing(VeskEngine& engine, PairHooks state) {
    VeskEngine* e = &engine;
    state.share = [e](Bytes link) -> QCoro::Task<std::string> {
        auto sharing = e->pairShare(std::move(link));
        co_return co_await std::move(sharing);
    };
    state.join = [e](std::string digits, Bytes link) -> QCoro::Task<std::string> {
        std::string answer = e->pairJoin(digits, link);
        wipe(digits);
        co_return answer;
    };
    state.step = [e](std::int64_t handle) -> QCoro::Task<std::string> {
        auto stepping = e->pairStep(handle);
        co_return co_await std::move(stepping);
    };
    state.close = [e](std::int64_t handle) -> QCoro::Task<void> {
        auto closing = e->pairClose(handle);
        co_await std::move(closing);
    };
    return state;
}

PairHooks quietPairHooks(VeskEngine& engine, RandomBelow random) {
    struct Look {
        std::string prefix;
        bool shared = false;
    };
    auto look = std::make_shared<Look>();
    VeskEngine* e = &engine;
    PairHooks hooks;
    hooks.invite = []() -> QCoro::Task<std::optional<PairMine>> { co_return PairMine{}; };
    hooks.share = [e, look, random](Bytes) -> QCoro::Task<std::string> {
        std::string digits;
        for (int i = 0; i < 8; ++i) digits.push_back(static_cast<char>('0' + random(10)));
        look->prefix = digits.substr(0, 2);
        look->shared = true;
        auto asking = e->decoyPairLook(look->prefix);
        const std::string seen = co_await std::move(asking);
        co_return seen == "look" ? "ok 0 " + pairCodeShown(digits) : std::string("error: unreached");
    };
    hooks.join = [look](std::string digits, Bytes) -> QCoro::Task<std::string> {
        look->prefix = digits.substr(0, 2);
        co_return std::string("ok 0");
    };
    hooks.step = [e, look](std::int64_t) -> QCoro::Task<std::string> {
        auto asking = e->decoyPairLook(look->prefix);
        std::string seen = co_await std::move(asking);
        co_return look->shared && seen == "look" ? std::string("wait 0") : seen;
    };
    hooks.close = [](std::int64_t) -> QCoro::Task<void> { co_return; };
    hooks.peerOf = [](Bytes) -> QCoro::Task<std::optional<PairPeer>> { co_return std::nullopt; };
    hooks.hold = [](PairMine, PairPeer) -> QCoro::Task<void> { co_return; };
    hooks.add = [](PairPeer, PairMine, bool) -> QCoro::Task<PairAdded> { co_return PairAdded{}; };
    hooks.drop = [](PairMine) -> QCoro::Task<void> { co_return; };
    return hooks;
}

PairRun::PairRun(PairHooks hooks, bool sharer)
    : hooks_(std::make_shared<const PairHooks>(std::move(hooks))), sharer_(sharer) {}

std::unique_ptr<PairRun> PairRun::share(PairHooks hooks) {
    return std::unique_ptr<PairRun>(new PairRun(std::move(hooks), true));
}
std::unique_ptr<PairRun> PairRun::join(PairHooks hooks) {
    return std::unique_ptr<PairRun>(new PairRun(std::move(hooks), false));
}

PairRun::~PairRun() {
    if (!cancelled_) cancel();
    *alive_ = false;
}

void PairRun::setLine(PairLine line, bool warn) {
    line_ = line;
    warn_ = warn;
    if (!disposed_) emit changed();
}

QCoro::Task<void> PairRun::dropMine() {
    const auto hooks = hooks_;
    if (!mine_) co_return;
    PairMine mine = std::move(*mine_);
    mine_.reset();
    co_await hooks->drop(std::move(mine));
}

QCoro::Task<void> PairRun::closeNamedBy(const std::string& answer) {
    const auto hooks = hooks_;
    if (const auto handle = handleIn(answer)) co_await hooks->close(*handle);
}

QCoro::Task<void> PairRun::end(PairLine line, bool warn) {
    const auto hooks = hooks_;
    auto alive = alive_;
    phase_ = PairPhase::ended;
    burnTimer_.stop();
    if (handle_) {
        const std::int64_t handle = *handle_;
        handle_.reset();
        co_await hooks->close(handle);
        if (!*alive) co_return;
    }
    co_await dropMine();
    if (!*alive) co_return;
    setLine(line, warn);
}

QCoro::Task<bool> PairRun::takeInvite(bool warnNone) {
    auto alive = alive_;
    const auto hooks = hooks_;
    std::optional<PairMine> mine = co_await hooks->invite();
    if (!*alive) co_return false;
    if (cancelled_) {
        if (mine) co_await hooks->drop(std::move(*mine));
        co_return false;
    }
    if (!mine) {
        phase_ = PairPhase::ended;
        setLine(PairLine::inviteNotReady, warnNone);
        co_return false;
    }
    mine_ = std::move(mine);
    co_return true;
}

QCoro::Task<void> PairRun::start() {
    if (!sharer_ || phase_ != PairPhase::idle) co_return;
    auto alive = alive_;
    const auto hooks = hooks_;
    phase_ = PairPhase::making;
    setLine(PairLine::making);
    const bool taken = co_await takeInvite(false);
    if (!*alive || !taken) co_return;
    burnsAt_ = now() + kCodeLifeMs;
    const std::string answer = co_await hooks->share(mine_->link);
    if (!*alive) co_return;
    if (cancelled_) {
        // The job the late answer names is closed; the invite went with the cancel.
        co_await closeNamedBy(answer);
        co_return;
    }
    const auto w = words(answer);
    const auto handle = w.size() == 5 && w[0] == "ok" ? integerOf(w[1]) : std::nullopt;
    if (!handle) {
        phase_ = PairPhase::ended;
        co_await dropMine();
        if (!*alive) co_return;
        setLine(answer == "error: unreached" ? PairLine::unreached : PairLine::failed, true);
        co_return;
    }
    handle_ = *handle;
    code_ = w[2] + " " + w[3] + " " + w[4];
    liveSince_ = now();
    phase_ = PairPhase::live;
    setLine(PairLine::waiting);
    burnTimer_.start(Millis(std::max<std::int64_t>(0, burnsAt_ - now())), false, [this] {
        if (phase_ == PairPhase::live && !cancelled_) runDetached(end(PairLine::burned), noteFailure);
    });
    startLoop();
}

QCoro::Task<void> PairRun::begin(std::string typed) {
    if (sharer_ || phase_ == PairPhase::making || phase_ == PairPhase::live || phase_ == PairPhase::adding) co_return;
    auto alive = alive_;
    const auto hooks = hooks_;
    const auto digits = pairDigits(typed);
    if (digits && digits->size() == 6) {
        phase_ = PairPhase::idle;
        setLine(PairLine::oldCode, true);
        co_return;
    }
    if (!digits || digits->size() != 8) {
        phase_ = PairPhase::idle;
        setLine(PairLine::eightDigits, true);
        co_return;
    }
    // A new try after a match or an end starts clean.
    peer_.reset();
    firstWait_.reset();
    phase_ = PairPhase::making;
    setLine(PairLine::looking);
    co_await dropMine();
    if (!*alive || cancelled_) co_return;
    const bool taken = co_await takeInvite(true);
    if (!*alive || !taken) co_return;
    const std::string answer = co_await hooks->join(*digits, mine_->link);
    if (!*alive) co_return;
    if (cancelled_) {
        co_await closeNamedBy(answer);
        co_return;
    }
    const auto handle = handleIn(answer);
    if (!handle) {
        phase_ = PairPhase::ended;
        co_await dropMine();
        if (!*alive) co_return;
        PairLine line = PairLine::failed;
        if (answer == "error: old") line = PairLine::oldCode;
        else if (answer == "error: code") line = PairLine::eightDigits;
        else if (answer == "error: tries") line = PairLine::tooManyTries;
        else if (answer == "error: unreached") line = PairLine::unreached;
        setLine(line, true);
        co_return;
    }
    handle_ = *handle;
    liveSince_ = now();
    phase_ = PairPhase::live;
    setLine(PairLine::looking);
    startLoop();
}

void PairRun::startLoop() {
    runDetached(loop(), [](std::exception_ptr e) { trace(failureNote("pair", "no step", e)); });
}

QCoro::Task<void> PairRun::loop() {
    const auto hooks = hooks_;
    auto alive = alive_;
    while (!cancelled_ && phase_ == PairPhase::live && handle_) {
        if (sharer_ && !finishing_ && now() >= burnsAt_) {
            co_await end(PairLine::burned);
            co_return;
        }
        const std::string answer = co_await hooks->step(*handle_);
        if (!*alive || cancelled_ || phase_ != PairPhase::live) co_return;
        co_await take(answer);
        if (!*alive || cancelled_ || phase_ != PairPhase::live) co_return;
        co_await sleepFor(kEvery);
        if (!*alive) co_return;
    }
}

QCoro::Task<void> PairRun::take(std::string answer) {
    const auto hooks = hooks_;
    auto alive = alive_;
    const std::int64_t at = now();
    if (answer.starts_with("done ")) {
        const auto theirs = fromBase64(std::string_view(answer).substr(5));
        if (!theirs) {
            co_await end(PairLine::failed, true);
            co_return;
        }
        const std::int64_t handle = *handle_;
        handle_.reset();
        burnTimer_.stop();
        co_await hooks->close(handle);
        if (!*alive || cancelled_) co_return;
        std::optional<PairPeer> peer = co_await hooks->peerOf(*theirs);
        if (!*alive || cancelled_) co_return;
        if (!peer || !mine_) {
            co_await end(PairLine::failed, true);
            co_return;
        }
        if (sharer_) {
            co_await hooks->hold(*mine_, *peer);
            if (!*alive || cancelled_) co_return;
        }
        peer_ = std::move(peer);
        phase_ = PairPhase::matched;
        setLine(PairLine::none);
    } else if (answer == "finishing" && sharer_) {
        finishing_ = true;
        burnTimer_.stop();
        setLine(PairLine::waiting);
    } else if (answer.starts_with("wait ")) {
        const std::int64_t count = integerOf(std::string_view(answer).substr(5)).value_or(0);
        if (sharer_) {
            if (count > wrong_) {
                wrong_ = count;
                setLine(PairLine::wrongTyped, true);
            } else if (wrong_ == 0) {
                setLine(PairLine::waiting);
            }
        } else {
            if (!firstWait_) firstWait_ = at;
            setLine(at - *firstWait_ < kWaitingMs ? PairLine::waiting : PairLine::stillWaiting);
        }
    } else if (answer == "look") {
        if (at - liveSince_ >= kGiveUpMs) co_await end(PairLine::nothingAtCode);
        else setLine(at - liveSince_ < kLookingMs ? PairLine::looking : PairLine::nothingYet);
    } else if (answer == "unreached") {
        if (!sharer_ && !firstWait_ && at - liveSince_ >= kGiveUpMs) co_await end(PairLine::unreached, true);
        else if (!(sharer_ && wrong_ > 0)) setLine(PairLine::unreached);
    } else if (answer == "error: tries") {
        co_await end(sharer_ ? PairLine::threeWrong : PairLine::tooManyTries, true);
    } else if (answer == "error: expired") {
        if (sharer_) co_await end(PairLine::burned);
        else co_await end(PairLine::ranOut, true);
    } else if (answer == "error: unanswered") {
        co_await end(PairLine::unanswered, true);
    } else {
        co_await end(PairLine::failed, true);
    }
}

QCoro::Task<void> PairRun::confirm() {
    if (phase_ != PairPhase::matched || !peer_ || !mine_) co_return;
    auto alive = alive_;
    const auto hooks = hooks_;
    phase_ = PairPhase::adding;
    setLine(PairLine::none);
    const PairAdded result = co_await hooks->add(*peer_, *mine_, sharer_);
    if (!*alive || cancelled_) co_return;
    // The sharer's invite stays in the database once the contact is added.
    if (sharer_ && result.added) mine_.reset();
    else co_await dropMine();
    if (!*alive) co_return;
    added_ = result.text;
    if (result.added) {
        phase_ = PairPhase::added;
        setLine(PairLine::none);
    } else {
        phase_ = PairPhase::ended;
        setLine(PairLine::none, true);
    }
}

void PairRun::notThem() {
    if (phase_ != PairPhase::matched) return;
    peer_.reset();
    runDetached(end(PairLine::notAdded), noteFailure);
}

void PairRun::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    burnTimer_.stop();
    // The hooks are held by the tasks: the run may be gone before they finish.
    if (handle_) {
        runDetached(closeWith(hooks_, *handle_), noteFailure);
        handle_.reset();
    }
    if (phase_ != PairPhase::added && mine_) runDetached(dropWith(hooks_, std::move(*mine_)), noteFailure);
    mine_.reset();
}

void PairRun::dispose() {
    cancel();
    disposed_ = true;
}

}  // namespace zenfa
