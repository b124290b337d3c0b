// The state of one open one-to-one conversation: a window of the thread's
// rows (the newest 60 at first, more at either end as the user scrolls),
// followed by the chat's revision, the composer's text kept as the chat's
// draft, and every text send of the page with its result word and retries.
//
// The page holds only what it shows; everything else stays in the database
// and the application state. Work that outlives the page (a send waiting for
// the link) keeps going and tells the other views through `chatChanged`;
// after every wait the state is touched only while it still lives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QCoroTask>

#include "app/chat/chat_find.h"
#include "app/chat/chat_hooks.h"
#include "app/chat/chat_msg.h"
#include "app/chat/dev_opening.h"
#include "app/chat/read_burns.h"
#include "app/chat/seen_timers.h"
#include "app/chat/shots_pacer.h"
#include "app/db/rows/chat_setting_rows.h"
#include "app/db/rows/contact_rows.h"
#include "app/session/completer.h"
#include "core/runtime/clock.h"

namespace zenfa {

// What a door hands the page when it opens a chat.
struct ChatOpen {
    std::string peerId;
    std::string onion;     // "" when unknown
    std::string xpub;      // "" when unknown
    std::string avatarId;  // callers pass the peer id
    std::optional<int> avatar;
    std::optional<std::string> nickname;
    std::optional<std::string> initialText;
    std::optional<std::string> jumpToUid;
    bool support = false;
};

inline constexpr int kChatPage = 60;
inline constexpr int kRetriesMax = 6;
inline constexpr int kPinsMax = 50;
inline constexpr std::int64_t kStalledSendMs = 60'000;
inline constexpr std::int64_t kEarlierGapMs = 120'000;
// An unread incoming burn row starts its clock at the latest this long after it was sent.
inline constexpr std::int64_t kBurnStartByMs = 86'400'000;
// A row that burns while watched stays, leaving, this long before it goes.
inline constexpr std::int64_t kBurnLeaveMs = 800;

// What stands under the thread, tested in this order: nothing while the
// chat's states are still being read, the blocked bar, the line that ends
// the developer chat's writing, the answer to an
// incoming request, the lock of a request that waits, the composer, and
// last the card of a key held back (no send leaves until it is checked).
enum class ChatBar { wait, blocked, devStop, request, locked, composer, held };

class ChatState : public QObject {
    Q_OBJECT
public:
    ChatState(ChatOpen open, ChatHooks hooks, QObject* parent = nullptr);
    ~ChatState() override;

    const ChatOpen& open() const { return open_; }
    const std::string& peerId() const { return open_.peerId; }
    // The chat key (container and chat) the page was opened under.
    const std::string& memo() const { return memo_; }

    // Reads the chat's states and the draft, then the first window.
    QCoro::Task<> start();

    // ---- rows and paging ---------------------------------------------------
    const std::vector<MsgRef>& rows() const { return rows_; }
    MsgRef byUid(const std::string& uid) const;
    bool loaded() const { return loaded_; }
    bool hasOlder() const { return hasOlder_; }
    bool wholeThread() const { return wholeThread_; }
    const std::optional<ThreadPoint>& newerAfter() const { return newerAfter_; }
    int newBelow() const { return newBelow_; }
    const std::optional<std::string>& unreadKey() const { return unreadKey_; }
    const std::vector<std::string>& earlier() const { return earlier_; }
    // The first held row that is not the welcome row and is stored.
    MsgRef oldestHeld() const;
    // The newest own row held: only it says "Delivered" beside its tick.
    bool isNewestOut(const ChatMsg& row) const;
    // Position in the drawn list (0 is the newest row) of the row with that key.
    std::optional<int> indexOfRow(const std::string& key) const;

    QCoro::Task<> loadMessages();
    QCoro::Task<> loadOlder();
    QCoro::Task<> loadNewer();
    // The next full load drops the window and reads the newest page.
    void askNewest() { toNewestAsked_ = true; }
    // A window starting at a point (a jump far back).
    void holdFrom(ThreadPoint p) { heldFrom_ = p; }
    // The view is at (near) the newest end; the list tells.
    void setAtNewest(bool at) { atNewest_ = at; }
    void setNearNewest(bool near) { nearNewest_ = near; }

    // ---- live updates ------------------------------------------------------
    void onAppStateChanged();
    QCoro::Task<> tryAppendNew();
    // The 1 s look for stored rows newer than the held ones.
    QCoro::Task<> checkInbox();
    QCoro::Task<> markRead();

    // ---- read marks and burn clocks ----------------------------------------
    // The page's view-bound timers (the burn job, the read tracker's beat).
    SeenTimers& timers() { return timers_; }
    // The read tracker, made on first use.
    ReadBurns& reads();
    // The view answers which of these uids have rows at least half in view.
    void setInView(std::function<std::set<std::string>(const std::vector<std::string>&)> inView) {
        inView_ = std::move(inView);
    }
    // Whether the page's route is the current one (true until the page says).
    void setRouteCurrent(std::function<bool()> current) { routeCurrent_ = std::move(current); }
    bool routeCurrent() const { return !routeCurrent_ || routeCurrent_(); }
    // Starts the clocks of rows the user has now seen; answers uid to burn moment.
    QCoro::Task<std::map<std::string, std::int64_t>> lightRead(std::vector<std::string> uids);
    // Starts the clock of an own burn row that has left.
    QCoro::Task<> takeBurn(MsgRef row);
    // Re-reads the sent and delivered marks of own rows not yet settled.
    QCoro::Task<> refreshDelivered();
    // Re-reads everything after a pause.
    void catchUp();
    // The burn job: when it must next wake, and its beat.
    std::optional<Millis> burnWait();
    void burnTick(bool back);
    // Starts, in memory, the clocks of incoming burn rows that waited 24 hours.
    void startWaited(std::int64_t now);
    QCoro::Task<> forgetBurnt(MsgRef row);
    // The lock state moved: marks read once the app is unlocked on this page.
    void lockMoved();
    bool unreadWhileLocked() const { return unreadWhileLocked_; }
    // The page came back to the front or on top of the route stack.
    void cameBack();

    // ---- composer and draft ------------------------------------------------
    const std::string& composerText() const { return composer_; }
    // The user changed the composer's text.
    void composerEdited(const std::string& text);
    const MsgRef& replyTo() const { return replyTo_; }
    void setReplyTo(MsgRef row);
    // Stores the composer's text as the chat's draft.
    void keepDraft(bool clock = false);
    // The page goes: the draft is written at once.
    QCoro::Task<> close();

    // ---- sending -----------------------------------------------------------
    // The composer's send: the trimmed text, when there is one, with the link
    // preview that leaves with it, if any.
    void send(std::optional<std::map<std::string, std::string>> preview = std::nullopt);
    QCoro::Task<> sendBody(std::string text, bool fromComposer = true,
                           std::optional<std::map<std::string, std::string>> preview = std::nullopt);
    const std::string& statusLine() const { return statusLine_; }
    int sealing() const { return sealing_; }
    // The request is locked: the peer never answered and the first words are spent.
    bool requestLocked() const;
    void setRequestState(bool engaged, std::int64_t fromCount, std::int64_t sentCount);
    void setBurn(bool on, std::int64_t secs);
    void setBackPaired(bool on) { backPaired_ = on; }
    bool blocked() const { return blocked_; }

    // ---- where the chat stands ---------------------------------------------
    // The chat's first reads (block, accept, counts) are done.
    bool barsRead() const { return barsRead_; }
    bool engaged() const { return engaged_; }
    std::int64_t sentCount() const { return sentCount_; }
    std::int64_t fromCount() const { return fromCount_; }
    // A stranger wrote and the user has not answered yet.
    bool incomingRequest() const;
    // The user wrote first and the peer has neither engaged nor written.
    bool requestWaits() const;
    ChatBar bottomBar() const;
    bool composerShown() const { return bottomBar() == ChatBar::composer; }
    bool isDev() const;
    // A voucher introduced the peer.
    bool vouched() const { return !vouches_.empty(); }
    // An own request waits for the peer (rows and the message menu).
    bool waitsAccept() const;
    // Media (and voice notes) cannot go out yet: a stranger who has neither
    // engaged nor written, without a vouch.
    bool mediaWaits() const;
    // How many items a tray or preview send may still carry before the peer answers.
    std::int64_t roomLeft() const;
    // Incoming media held back while a stranger's request is not answered.
    bool heldBack(const ChatMsg& row) const;

    // ---- the developer chat -------------------------------------------------
    // Its opening (none in any other chat): the choice of name and the start.
    DevOpening* devOpening() const { return devOpening_.get(); }
    // The application state's developer chat line when it is this chat.
    std::optional<DevRow> devShown() const;
    bool devAnon() const { return devOpening_ && devOpening_->anon(); }
    // The anonymous name cannot be used on this device.
    bool devNameless() const;
    bool devRetired() const;
    // The line shown instead of the composer, none while the chat can be written in.
    std::optional<std::string> devStop() const;
    // The developer has a new key (the notice over the thread).
    bool devNewKeyShown() const;
    // The last start failed the key check / asked for a newer app.
    bool devKeyFailed() const { return devKeyFailed_; }
    bool devStartFailed() const { return devStartFailed_; }
    // The user's choice of name before the start; none without an opening.
    std::optional<bool> chooseDevName(bool anon);
    // Makes sure the chat is started before a send: true when the send may go on.
    QCoro::Task<bool> ensureDevStarted();
    // Takes the stored state of the chat and its line into the opening.
    void syncDev();
    // The welcome row put before the oldest rows of the developer chat.
    MsgRef welcomeBefore(const std::vector<MsgRef>& rows) const;

    // ---- files on their way -----------------------------------------------
    // The wait of an incoming row's file that is not here yet, none once it came.
    std::optional<FileWait> waitOf(const ChatMsg& row) const;
    // The card's tap: a file on its way pauses, any other starts or goes on.
    QCoro::Task<> tapWait(MsgRef row);
    // Draws again when a held row's wait changed its state or moved on.
    void waitsMoved();

    // ---- per-chat states ---------------------------------------------------
    // Each read rebuilds only when its value changed, and catches its own errors.
    void refreshRequestState();
    QCoro::Task<bool> readEngaged();
    // Only one runs at a time; asks meanwhile make one more read after it.
    QCoro::Task<> readKeyState();
    QCoro::Task<> readAckLost();
    // The lost-accept line's Try again: the line goes at once and comes back
    // when the read says the acceptance is still lost.
    QCoro::Task<> retryAck();
    QCoro::Task<> loadVouches();
    QCoro::Task<> loadBadge();
    bool keyChanged() const { return keyChanged_; }
    bool verified() const { return verified_; }
    bool keyHeld() const { return keyHeld_; }
    const std::optional<std::int64_t>& keyHeldLine() const { return keyHeldLine_; }
    bool ackLost() const { return ackLost_; }
    const std::vector<std::string>& vouches() const { return vouches_; }
    const std::optional<std::string>& voucherId() const { return voucherId_; }
    const std::optional<int>& voucherFace() const { return voucherFace_; }
    bool voucherVerified() const { return voucherVerified_; }
    const std::optional<std::string>& badge() const { return badge_; }
    // The banners over the thread.
    bool keyBannerShown() const { return keyChanged_ && !keyHeld_ && !isDev(); }
    bool introShown() const { return !vouches_.empty() && !accepted_ && fromCount_ == 0 && !isDev(); }
    bool ackLineShown() const { return ackLost_ && !blocked_ && !isDev(); }
    // The name the key bars and the safety-number screen show.
    std::string peerName() const { return open_.nickname.value_or(open_.peerId); }

    // ---- lines in the thread and the scam shield -----------------------------
    // The post-quantum restart line: once read it stays for the page's life.
    QCoro::Task<> loadPqLine();
    // The session heal lines, whether sends wait for the peer's update, and
    // the hello wait; read again when the update moment comes.
    QCoro::Task<> loadHealLines();
    // The scam-shield flag, read only while the contact is not accepted.
    QCoro::Task<> loadShield();
    QCoro::Task<> dismissShield();
    // While the peer's hello answer is awaited, failed own rows become parked
    // (they wait rather than fail); answers whether any row changed.
    bool parkUnanswered();
    const std::optional<std::int64_t>& pqLine() const { return pqLine_; }
    const std::vector<HealLine>& healLines() const { return healLines_; }
    bool healWaits() const { return healWaits_; }
    const ChatHooks::HelloWaitOf& updateAsk() const { return updateAsk_; }
    const std::optional<RowMap>& shield() const { return shield_; }
    // The shield note shows for a contact not accepted and not blocked; the
    // request and intro banners then give way.
    bool shieldShown() const { return shield_ && !accepted_ && !blocked_ && !isDev(); }

    // ---- key answers -------------------------------------------------------
    // "Ok" on the key-changed banner: only the mark is cleared.
    QCoro::Task<> dismissKeyChanged();
    // The user confirmed taking the peer's new key; the key state is read again.
    QCoro::Task<> acceptNewKey();
    // A heal hold is lifted and the chat goes on.
    QCoro::Task<> keepChatting();
    // The safety-number screen closed: a heal hold is lifted, the key state
    // read again, and what waited goes out when nothing is held any more.
    QCoro::Task<> keyVerificationClosed();

    // ---- screenshot rule ---------------------------------------------------
    const ChatShots& shots() const { return shots_; }
    ShotsPacer& shotsHold();
    QCoro::Task<> loadShots();
    // The page came into view, or left it.
    void shotsActivated();
    void shotsDeactivated();
    // A capture happened; answers the notice to show, none when none is due.
    std::optional<std::string> captured(bool recording) const;
    // The answers to an incoming request and to a blocked contact. A step
    // that fails ends the answer: the fields stay and nothing is shown.
    // Accepting swaps the request bar for the composer at once; declining
    // and blocking close the page (`leaveAsked`).
    QCoro::Task<> acceptRequestPeer();
    QCoro::Task<> declineRequestPeer();
    QCoro::Task<> blockRequestPeer();
    QCoro::Task<> unblockContact();

    // ---- failed sends ------------------------------------------------------
    void autoRetryTick();
    void retryFailedOnReconnect();
    QCoro::Task<> tapRetry(MsgRef row);
    QCoro::Task<> reconcileSending();
    // Whether a failed row is drawn as failed (else as still sending).
    static bool sendLooksFailed(const ChatMsg& row, bool linkUp);
    bool looksFailed(const ChatMsg& row) const { return sendLooksFailed(row, hooks_->linkUp()); }
    QCoro::Task<> stopSending(MsgRef row);

    // ---- message actions ---------------------------------------------------
    // Each changes the row in memory first, then stores it, then tells the peer.
    // The user's own reaction: the same emoji again takes it back.
    QCoro::Task<> react(MsgRef row, std::string emoji);
    QCoro::Task<> editRow(MsgRef row, std::string text);
    // Takes an own message back: it leaves this thread and the peer's.
    QCoro::Task<> takeBack(MsgRef row);

    QCoro::Task<> setSaved(MsgRef row, bool on);

    // ---- jumps and pins ----------------------------------------------------
    // Makes sure the row with that rowid is held, reading a window around it
    // when it is not: true when held, false when the row no longer exists,
    // none when the question stays open (before the first load, a failed read).
    QCoro::Task<std::optional<bool>> bringIn(std::int64_t rowid);
    // Lands on the message, bringing it in first; a toast when it is gone.
    QCoro::Task<> toQuoted(std::string uid);
    // The landing asked last flashes this row for a moment.
    const std::optional<std::string>& flashUid() const { return flashUid_; }
    void flash(const std::optional<std::string>& uid);
    // Reads the newest page again when the window stopped short of it, then
    // moves there.
    QCoro::Task<> backToNewest();
    bool landing() const { return landing_; }
    // The pinned rows both sides see, newest pin first; an incoming row that
    // waits to burn after reading is left out until it is read.
    QCoro::Task<RowList> shownPins();
    int pinCount() const { return pinCount_; }
    QCoro::Task<> refreshPinCount();
    QCoro::Task<> setPinned(std::string uid, bool on);
    // Whether the row may change its pin: it has a uid, and a new pin stays
    // within the chat's limit (else a toast says so).
    QCoro::Task<bool> mayPin(MsgRef row);

    // ---- the whole chat ---------------------------------------------------
    bool muted() const { return muted_; }
    bool accepted() const { return accepted_; }
    QCoro::Task<> toggleMute();
    // Pins the chat to the top of the chat list, or takes it off.
    QCoro::Task<> toggleChatPin();
    // The chat leaves the list; the page closes (`leaveAsked`).
    QCoro::Task<> archiveChat();
    // Erases this copy of the conversation.
    QCoro::Task<> clearChat();
    QCoro::Task<> blockChat();
    QCoro::Task<std::string> readNote();
    QCoro::Task<> saveNote(std::string text);

    // ---- picking messages --------------------------------------------------
    // Picks are row keys; a row that leaves while picked leaves its key until
    // the picks are cleared (the count shows keys, the actions act on held rows).
    const std::set<std::string>& picked() const { return picked_; }
    bool selecting() const { return !picked_.empty(); }
    bool isPicked(const ChatMsg& row) const { return picked_.contains(rowKey(row)); }
    // Toggles the row's pick; the welcome row is never picked.
    void pick(const MsgRef& row);
    void clearPicks();
    // The held rows whose keys are picked, oldest first.
    std::vector<MsgRef> pickedRows() const;
    // What the picked rows may do: copy only plain texts; forward plain texts
    // or files that can go; neither for a mix or a row that may not leave.
    struct PickOffer {
        bool copy = false, forward = false, textOnly = false, filesOnly = false;
    };
    PickOffer pickOffer() const;
    // Whether a picked row may be forwarded or copied out of the chat.
    bool leaves(const ChatMsg& row) const;
    // The rows' trimmed texts in thread order, an empty line between them.
    static std::string pickedText(const std::vector<MsgRef>& rows);
    // Words brought in from elsewhere join the composer's text on a line of their own.
    void takeWords(const std::string& words);

    // ---- in-chat find ------------------------------------------------------
    bool searching() const { return searching_; }
    void openSearch();
    void closeSearch();
    const ChatFind& find() const { return find_; }
    // The hits for the query; lands on the current one when `land`.
    QCoro::Task<> searchFor(std::string query, bool land = true);
    // Moves to the older (-1) or newer (+1) hit and lands on it.
    QCoro::Task<> stepHit(int delta);
    QCoro::Task<> toHit();
    // A far hit or jump is being read in.
    bool bringing() const { return bringing_; }

    const ChatHooks& hooks() const { return *hooks_; }
    // The send road's last step on screen: a result word on the row and
    // every held row of its uid, with the burn moment an "ok" started.
    void applyWord(const MsgRef& row, const std::string& word, std::optional<std::int64_t> burnAt, bool held);

signals:
    // The rows or the page's fields changed: draw again.
    void changed();
    // The page set the composer's text itself (a draft came in, a send emptied it).
    void composerTaken(const QString& text);
    // Move to the newest end.
    void followNewest(bool instant);
    // A toast for the user.
    void toast(const QString& text);
    // The page is to close (the chat was archived).
    void leaveAsked();
    // Centre the held row with that key (the list flashes it).
    void landAsked(const QString& key);

private:
    QCoro::Task<> loadInner();
    // Takes the pairing, block and mute marks afresh from the database.
    QCoro::Task<> rereadMarks(std::shared_ptr<const Session> v, std::string peer);
    QCoro::Task<> retryAny(MsgRef row, bool claimed = false);
    QCoro::Task<> retry(MsgRef row, bool claimed);
    QCoro::Task<> readDraft();
    QCoro::Task<> restoreReply();
    QCoro::Task<> fillReactions(std::vector<MsgRef>& rows);
    void takeDraft(const std::string& text);
    void keepLeaving(const std::vector<MsgRef>& oldRows);
    void rebuild() { emit changed(); }
    void startBurns();
    std::optional<std::int64_t> startByOf(const ChatMsg& row, std::int64_t now) const;
    bool mayLightNow() const;
    std::vector<MsgRef> makeRows(const RowList& rows) const;
    std::shared_ptr<const Session> view() const;

    ChatOpen open_;
    std::shared_ptr<ChatHooks> hooks_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string memo_;

    std::vector<MsgRef> rows_;
    bool loaded_ = false, loading_ = false, reloadAsked_ = false;
    bool hasOlder_ = false, loadingOlder_ = false, wholeThread_ = false;
    std::optional<ThreadPoint> heldFrom_, newerAfter_;
    bool loadingNewer_ = false, toNewestAsked_ = false;
    std::set<std::string> belowKeys_;
    std::int64_t topRowid_ = 0;
    int newBelow_ = 0;
    std::set<std::string> heldUids_;
    std::vector<std::string> earlier_;
    std::optional<std::int64_t> lastReadAtOpen_;
    std::optional<std::string> unreadKey_;
    bool unreadPlaced_ = false;
    std::int64_t rev_ = -1;
    bool jumpDone_ = false;
    bool atNewest_ = true, nearNewest_ = true;

    bool accepted_ = true, engaged_ = false, blocked_ = false, backPaired_ = false, barsRead_ = false;
    std::int64_t sentCount_ = 0, fromCount_ = 0;
    bool burnOn_ = false, burnRead_ = false;
    std::int64_t burnSecs_ = 300;

    std::string composer_;
    bool takingDraft_ = false, draftOwed_ = false, restoringReply_ = false;
    std::optional<std::string> draftReplyUid_;
    MsgRef replyTo_;

    int sealing_ = 0;
    Completer sendTail_ = Completer::completed();
    Completer sealTail_ = Completer::completed();
    std::string statusLine_;
    bool wasReady_ = false;

    std::set<std::string> picked_;
    bool landing_ = false, bringing_ = false, searching_ = false, muted_ = false;
    std::optional<std::string> flashUid_;
    Timer flashTimer_;
    int pinCount_ = 0;
    ChatFind find_;

    SeenTimers timers_;
    std::unique_ptr<ReadBurns> reads_;
    SeenJob* burnJob_ = nullptr;
    std::int64_t burnSecond_ = -1;
    bool unreadWhileLocked_ = false;
    std::function<std::set<std::string>(const std::vector<std::string>&)> inView_;
    std::function<bool()> routeCurrent_;

    bool keyChanged_ = false, verified_ = false, keyHeld_ = false;
    std::optional<std::int64_t> keyHeldLine_;
    bool keyReading_ = false, keyReadAgain_ = false;
    bool ackLost_ = false;
    std::vector<std::string> vouches_;
    std::optional<std::string> voucherId_;
    std::optional<int> voucherFace_;
    bool voucherVerified_ = false;
    std::optional<std::string> badge_;
    ChatShots shots_;
    std::unique_ptr<ShotsPacer> shotsHold_;
    std::optional<std::int64_t> pqLine_;
    std::vector<HealLine> healLines_;
    bool healWaits_ = false;
    ChatHooks::HelloWaitOf updateAsk_;
    Timer healTimer_;
    std::optional<RowMap> shield_;
    std::unique_ptr<DevOpening> devOpening_;
    std::optional<DevChatRow> devRow_;
    std::optional<DevRow> devSnap_;
    bool devKeyFailed_ = false, devStartFailed_ = false;
    std::map<std::string, std::pair<WaitState, int>> waitsShown_;
};

// The highest rowid held when the chat's last page closed in this run, by chat key.
std::map<std::string, std::int64_t>& lastReadPerPeer();
// The live conversation states of each peer.
std::map<std::string, std::vector<ChatState*>>& openChats();
bool chatIsOpen(const std::string& peerId);
// Empties the composer of every open page of the chat and drops its draft.
QCoro::Task<> dropChatDraft(std::string peerId);

}  // namespace zenfa
