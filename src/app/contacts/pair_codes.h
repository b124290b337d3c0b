// Adding each other by an eight-digit code read out loud: one side shows a
// code (the sharer), the other types it (the joiner). A `PairRun` is one such
// attempt on one side: it takes this side's invite, starts or joins the
// engine's pairing job, polls it until the other side's invite arrives, holds
// the match for the user to confirm or reject, and adds the contact. All
// engine and database work goes through the `PairHooks` handed in, so the
// same run serves the everyday identity and the quiet one. The panels listen
// to `changed` and draw the phase, the line and its warning.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QObject>
#include <QCoroTask>

#include "app/contacts/handle_registry.h"
#include "app/contacts/invite_rows.h"
#include "core/runtime/clock.h"
#include "core/util/encoding.h"
#include "signal_ffi/ls_records.h"

namespace zenfa {

class VeskEngine;

// The digits of a typed code in ASCII (separators skipped, digits of five
// scripts mapped), or nothing when any other character is in it.
std::optional<std::string> pairDigits(std::string_view text);
// Whether the text reads as exactly six digits (a code of an older version).
bool pairOldCode(std::string_view text);
// Eight digits shown as groups of two, three and three.
std::string pairCodeShown(std::string_view digits);

// The code field's input filter: only digits are kept, at most eight, shown
// in groups; the caret goes to the end.
struct PairCodeEdit {
    std::string text;
    std::size_t caret = 0;  // in code points
};
struct PairCodeFormatter {
    static PairCodeEdit formatEditUpdate(std::string_view oldText, std::string_view newText);
};

enum class PairPhase { idle, making, live, matched, adding, added, ended };

enum class PairLine {
    none,
    making,
    inviteNotReady,
    unreached,
    failed,
    looking,
    nothingYet,
    nothingAtCode,
    waiting,
    stillWaiting,
    wrongTyped,
    threeWrong,
    burned,
    ranOut,
    tooManyTries,
    unanswered,
    oldCode,
    eightDigits,
    notAdded,
};

// This side's invite for one code: its body bytes and its one-time invite
// row (no bytes and no row in the quiet container).
struct PairMine {
    Bytes link;
    std::optional<InviteRow> pairOut;
};

// The other side's invite.
struct PairPeer {
    std::string link;
    std::string id;
    std::optional<LsInvite> invite;
};

struct PairAdded {
    std::string text;
    bool added = false;
};

struct PairHooks {
    std::function<QCoro::Task<std::optional<PairMine>>()> invite;
    std::function<QCoro::Task<std::string>(Bytes link)> share;
    std::function<QCoro::Task<std::string>(std::string digits, Bytes link)> join;
    std::function<QCoro::Task<std::string>(std::int64_t handle)> step;
    std::function<QCoro::Task<void>(std::int64_t handle)> close;
    std::function<QCoro::Task<std::optional<PairPeer>>(Bytes theirs)> peerOf;
    std::function<QCoro::Task<void>(PairMine mine, PairPeer peer)> hold;
    std::function<QCoro::Task<PairAdded>(PairPeer peer, PairMine mine, bool sharer)> add;
    std::function<QCoro::Task<void>(PairMine mine)> drop;
};

// `state` with the engine's pairing job behind share, join, step and close.
PairHooks withEnginePairing(VeskEngine& engine, PairHooks state);
// The quiet container's hooks: a code is shown and looked for through the
// engine's decoy look, but nothing is written, spent or added.
PairHooks quietPairHooks(VeskEngine& engine, RandomBelow random = secureBelow);

class PairRun : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<PairRun> share(PairHooks hooks);
    static std::unique_ptr<PairRun> join(PairHooks hooks);
    ~PairRun() override;

    static constexpr Millis kEvery{3'000};
    static constexpr std::int64_t kCodeLifeMs = 600'000;
    static constexpr std::int64_t kLookingMs = 12'000;
    static constexpr std::int64_t kGiveUpMs = 60'000;
    static constexpr std::int64_t kWaitingMs = 30'000;

    bool sharer() const { return sharer_; }
    PairPhase phase() const { return phase_; }
    PairLine line() const { return line_; }
    bool warn() const { return warn_; }
    const std::string& code() const { return code_; }
    std::int64_t burnsAt() const { return burnsAt_; }
    std::int64_t wrong() const { return wrong_; }
    const std::optional<PairPeer>& peer() const { return peer_; }
    const std::string& added() const { return added_; }
    bool cancelled() const { return cancelled_; }
    bool endSeen = false;

    // The sharer begins; nothing unless sharer and idle.
    QCoro::Task<void> start();
    // The joiner begins with what the user typed; nothing for a sharer or
    // while making, live or adding.
    QCoro::Task<void> begin(std::string typed);
    QCoro::Task<void> confirm();
    void notThem();
    void cancel();
    void dispose();

signals:
    void changed();

private:
    PairRun(PairHooks hooks, bool sharer);
    void setLine(PairLine line, bool warn = false);
    void startLoop();
    QCoro::Task<void> loop();
    QCoro::Task<void> take(std::string answer);
    QCoro::Task<void> end(PairLine line, bool warn = false);
    QCoro::Task<void> dropMine();
    // Takes this side's invite; false when the run was cancelled meanwhile or
    // none came (the run has then ended).
    QCoro::Task<bool> takeInvite(bool warnNone);
    QCoro::Task<void> closeNamedBy(const std::string& answer);

    std::shared_ptr<const PairHooks> hooks_;
    bool sharer_;
    PairPhase phase_ = PairPhase::idle;
    PairLine line_ = PairLine::none;
    bool warn_ = false;
    std::string code_;
    std::int64_t burnsAt_ = 0;
    std::int64_t wrong_ = 0;
    std::optional<PairPeer> peer_;
    std::string added_;
    std::optional<std::int64_t> handle_;
    std::optional<PairMine> mine_;
    bool cancelled_ = false, finishing_ = false, disposed_ = false;
    Timer burnTimer_;
    std::int64_t liveSince_ = 0;
    std::optional<std::int64_t> firstWait_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
