// AppStateSession: the PIN-session switch, lock-up and the vault session, the
// decoy container with its quiet identity, and the identity the current
// session presents.
//
// Four sessions exist, one per container: the everyday one, the decoy, and
// the hidden-chats vault of each. Every switch first shuts an open vault and
// then makes a new current view (Session); switching between the everyday and
// the decoy side keeps the side being left in `otherShown`, so the lists of
// both sides come back at once without a refresh. `sessionEpoch` rises at
// every rebuilt view and every vault shut; the root shell is keyed by it.
//
// The steps that belong to other parts of the program (clipboard, opened
// copies, notifications, the vault host and the vault's own work, the photo
// book, the lists' refresh, the own devices) are reached through `hooks`;
// an unset hook is skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>

#include "app/lock/lock_state.h"
#include "app/session/chat_lines.h"
#include "app/session/completer.h"
#include "app/session/messaging_fields.h"
#include "app/session/session.h"

namespace zenfa {

class AppState;

// The decoy container's own identity.
struct QuietIdentity {
    std::string id;
    std::string edPub;
    std::string xPub;
    std::string onion;
    std::string shareLink;
    std::optional<std::string> shareQr;  // none when only the older link form exists
};

// What one side (everyday or decoy) shows, kept while the other side is shown.
struct Shown {
    std::vector<ContactPreview> contactLines;
    std::int64_t requestCount = 0;
    std::vector<GroupPreview> groupLines;
    std::optional<std::int64_t> avatar;  // the decoy side's own avatar number
    std::optional<RowMap> devRow;
    std::map<std::string, Bytes> photos;
};

// The chat lists of the current session.
struct ChatLists {
    std::vector<ContactPreview> contactPreviews;
    std::int64_t requestCount = 0;
    std::optional<RowMap> devRow;
    std::vector<GroupPreview> groupPreviews;
};

// The link versions 2 and 3 of an invite: version 3 when the first-contact key
// could be made (the engine answers a text beginning "error" when not).
std::string quietInviteUri(const std::string& id, const std::string& onion, const std::string& bundle,
                           const std::string& fcKey);

class AppStateSession {
public:
    struct Hooks {
        // Lock state and engine.
        std::function<void(bool)> setLockDecoy;  // also tells the engine
        std::function<void(bool)> setLockVault;
        std::function<bool()> lockInDecoy;
        std::function<void()> decoyLaneNew;
        std::function<QCoro::Task<bool>(std::string pin)> setupDecoyPin;
        std::function<void()> parkFingerForDecoy;
        std::function<void()> unparkFinger;
        std::function<void()> clearDecoyPins;
        // Everyday sending held by the decoy mark, and its resumption.
        std::function<bool()> everydayHeld;
        std::function<void()> resumeEveryday;
        // What goes when the container changes or the program locks.
        std::function<void()> dropLabelledClip;
        std::function<void(bool all)> dropOurClip;  // false: only what the quiet side copied
        std::function<bool()> clipGoesWithLock;
        std::function<QCoro::Task<void>(bool all)> dropOpenCopies;
        std::function<void()> dropNotesExports;
        std::function<void()> tellFirst;
        std::function<void()> vaultSetupDone;
        // The receive side, transfers, first contacts, bridges.
        std::function<void()> dropOpened;
        std::function<void()> transferNoteRefresh;
        std::function<void()> retryFirsts;
        std::function<void()> typingBridgesRead;
        std::function<void()> showFill;
        // Shown things.
        std::function<std::map<std::string, Bytes>()> photoBookNow;
        std::function<void(std::map<std::string, Bytes>)> photoBookPut;
        std::function<QCoro::Task<std::map<std::string, Bytes>>(std::shared_ptr<const Session>, std::string ownId)>
            photoBookOf;
        std::function<QCoro::Task<std::int64_t>(const VeskContainer&)> avatarOf;
        std::function<void()> renewRootNavigator;
        std::function<void(std::string reason)> clearAllNotifications;
        std::function<QCoro::Task<void>(std::string chat, std::string reason)> clearNotificationsFor;
        std::function<QCoro::Task<void>()> refreshContacts;
        std::function<QCoro::Task<void>()> refreshGroups;
        std::function<QCoro::Task<void>()> frameEnd;
        // The vault: opening through the vault host, the preparing and the
        // after-open work, the closing steps in the vault job chain.
        std::function<QCoro::Task<std::shared_ptr<VeskDb>>(const VeskContainer&, std::string key)> openVault;
        std::function<QCoro::Task<void>(const VeskContainer&, std::shared_ptr<VeskDb>)> prepareVault;
        std::function<QCoro::Task<void>(const VeskContainer&, std::shared_ptr<VeskDb>)> vaultShown;
        std::function<QCoro::Task<void>(const VeskContainer&, std::shared_ptr<VeskDb>)> closeVaultWork;
        std::function<void()> vaultFetchStops;
        std::function<QCoro::Task<void>(const VeskContainer&)> settleDrafts;
        std::function<void(const VeskContainer&)> forgetDrafts;
        // The decoy's files.
        std::function<QCoro::Task<std::set<std::string>>()> listedContainers;
        std::function<QCoro::Task<void>(bool on)> listContainer;
        std::function<QCoro::Task<void>(const VeskContainer&)> wipeFiles;
        std::function<QCoro::Task<void>()> refillPlaceholders;
        // At start: the container files that should not exist go.
        std::function<QCoro::Task<void>(std::set<std::string> listed)> sweepContainers;
        // The start-up tidying of a decoy found at start (group leftovers,
        // unnamed wallpapers and media).
        std::function<QCoro::Task<void>(std::shared_ptr<VeskDb>)> decoyUpkeep;
        // The quiet identity: a fresh one from the engine ("id", "ed_priv",
        // "x_priv", "onion_key") and a description of one ("id", "ed_pub",
        // "x_pub", "onion"); the invite link and QR text of the decoy.
        std::function<std::optional<Json>()> quietNew;
        std::function<std::optional<Json>(const std::string& edPriv, const std::string& xPriv,
                                          const std::string& onionKey)>
            quietDescribe;
        std::function<QCoro::Task<std::optional<std::pair<std::string, std::optional<std::string>>>>(
            std::shared_ptr<VeskDb> db, Json described, std::string edPriv, std::string xPriv, bool fresh)>
            quietInvite;
        // The everyday invite: version 4 link and QR text, or none.
        std::function<std::optional<std::string>(bool qr)> myV4Invite;
        // The version 3 link with the first-contact counter, version 2 without.
        std::function<std::string(const std::string& id, const std::string& onion, std::optional<std::int64_t> fc)>
            olderInviteLink;
        std::function<bool()> linkedDevice;
        std::function<std::string()> everydayEdPub;
        std::function<std::string()> everydayXPub;
        std::function<std::optional<std::string>()> claimedChatPeer;
        std::function<bool()> hideNow;
    };

    explicit AppStateSession(AppState& state);

    Hooks hooks;
    MessagingFields messaging;

    // ---- Session, containers and vault ----
    std::optional<QuietIdentity> currentQuiet;
    std::shared_ptr<VeskDb> decoyDb;
    std::optional<QuietIdentity> decoyQuiet;
    Completer containersOpened;
    bool decoyReady = false;
    std::int64_t sessionEpoch = 0;
    std::optional<Shown> otherShown;
    const VeskContainer* containerAtLock = nullptr;
    std::set<std::string> vaultNotifTags;
    std::optional<Completer> vaultClosing;
    Completer listsAfterVault = Completer::completed();
    ChatLists lists;
    std::pair<std::int64_t, std::int64_t> fillVault{0, 0};
    std::optional<std::string> unsealKey;
    std::shared_ptr<VeskDb> unsealDb;
    bool sealedDraining = false;
    std::map<std::string, std::int64_t> chatsInUse;
    // The Signal session layer of the decoy's quiet identity.
    std::shared_ptr<SignalSession> quietSignal;
    // Identity of the everyday side, kept by boot.
    std::string myId;
    std::string onion;
    bool moved = false;

    // ---- The switch ----
    // Turns an opening PIN result into its view.
    QCoro::Task<void> sessionFor(PinResult result, std::optional<std::string> vaultKey);
    // When the program locks.
    void lockingUp();

    // ---- The decoy ----
    QCoro::Task<void> openContainers();
    QCoro::Task<bool> setDecoyPin(std::string pin);
    QCoro::Task<void> removeDecoy();
    bool hasDecoy() const;
    QCoro::Task<void> resetDecoyInvite();
    QCoro::Task<std::optional<QuietIdentity>> quietOf(std::shared_ptr<VeskDb> db, bool freshInvite = false);
    // The decoy's birth time: fixed once between the everyday identity's
    // creation and the decoy's own (or its first message), and kept.
    QCoro::Task<std::int64_t> decoyBorn(std::shared_ptr<VeskDb> db, std::function<double()> fraction = {});
    QCoro::Task<std::optional<std::int64_t>> everydayMeta();
    QCoro::Task<std::optional<std::int64_t>> everydaySetUp();
    QCoro::Task<Shown> shownOf(std::shared_ptr<const Session> session);

    // ---- The session's own identity ----
    std::string sessionId() const;
    std::string sessionEdPub() const;
    std::string sessionXPub() const;
    std::string sessionOnion() const;
    bool inDecoyView() const;
    bool movedAway() const;
    std::string pairBox() const;
    std::string sessionInvite() const;
    std::string sessionInviteQr() const;
    std::string everydayInvite() const;
    std::optional<std::string> currentChatPeer() const;
    SenderInfo sender() const;

private:
    QCoro::Task<void> switchTo(PinResult result, std::optional<std::string> vaultKey);
    QCoro::Task<void> openVaultSession(const VeskContainer& container, std::string key);
    QCoro::Task<void> afterReveal(std::function<QCoro::Task<void>()> work);
    QCoro::Task<void> refreshLists();
    // The new view is shown: a new navigator, a new epoch, the listeners
    // told, and the end of the current frame waited for (at most 250 ms).
    QCoro::Task<void> reveal();
    void shutVault();
    QCoro::Task<void> closeVault(std::shared_ptr<VeskDb> vault, Completer done);
    QCoro::Task<void> closeDecoyVault(std::shared_ptr<VeskDb> vault);
    void forgetVaultSide();
    QCoro::Task<void> dropDecoyFiles(std::shared_ptr<VeskDb> db);
    // The decoy's invite: a version-4 link with its QR text, else the older
    // link form built on the decoy's prekey bundle.
    QCoro::Task<std::optional<std::pair<std::string, std::optional<std::string>>>> quietInviteOf(
        std::shared_ptr<VeskDb> db, Json described, std::string edPriv, std::string xPriv, bool fresh);
    Shown shownNow() const;
    void showLists(const Shown& shown);
    void bumpEpoch();
    bool quietSession() const;

    AppState& state_;
};

}  // namespace zenfa
