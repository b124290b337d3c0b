// The receive pipeline of the application state: the relay pass that files a
// polled batch frame by frame and dispatches tagged frames to their owners,
// the openings of Signal frames (the tag's own peer first, then the sessions
// of known chats, then sessions no chat owns any more), the held shelves of
// strangers, and the drain of the onion inbox.
//
// A polled batch is filed in one write transaction per database, each frame
// in its own savepoint, and committed before the engine hears of it. Every
// frame is filed to its end before the next one starts. A frame that
// fails comes again at a later poll, but only a bounded number of times: a
// frame that keeps failing is set aside (marked seen and listed), so that
// one poisoned frame cannot stall a peer's chain for ever. One frame's
// failure never stops the rest of its batch.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "app/db/rows/first_contact_rows.h"
#include "app/db/rows/row_value.h"
#include "app/receive/opened_store.h"
#include "app/receive/receive_wiring.h"
#include "app/signal/address_queue.h"
#include "core/runtime/clock.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class AppStateArrivals;
class AppStateSearch;
class AppStateVoice;
class AppStatePrefs;
class AppStatePhotos;
class VeskDb;
class VeskEngine;

// The lower-case hex SHA-256 of the cipher exactly as received.
std::string seenHash(const std::string& cipher);
// A Signal prekey message: Base64 whose first byte is 3.
bool isPreKeyWire(const std::string& cipher);

// A frame given up on after it failed too often.
struct SetAsideFrame {
    std::string hash;
    std::string peer;  // the relay tag, or "onion"
    std::string error;
    std::int64_t at = 0;
};

class AppStateReceive {
public:
    explicit AppStateReceive(AppState& state);
    ~AppStateReceive();

    ReceiveHooks hooks;
    AppStateArrivals& arrivals() { return *arrivals_; }
    AppStateSearch& search() { return *search_; }
    AppStateVoice& voice() { return *voice_; }
    AppStatePrefs& prefs() { return *prefs_; }
    AppStatePhotos& photos() { return *photos_; }

    // A frame failing this many times is set aside instead of coming again.
    static constexpr int kMostTries = 5;
    // A stranger's undecryptable frame is buried at its third strike.
    static constexpr int kStrikes = 3;
    // At most this many peers have a held shelf in one database.
    static constexpr std::int64_t kStrangerShelvesMost = 64;
    // The list of set-aside frames keeps the newest this many.
    static constexpr std::size_t kSetAsideKept = 200;

    // --- the relay pass ----------------------------------------------------
    using Msgs = std::vector<std::pair<std::string, std::string>>;  // (cipher, tag)
    using Reaches = std::vector<std::optional<std::pair<std::int64_t, std::int64_t>>>;
    using Written = std::vector<std::optional<std::int64_t>>;
    // Files one batch; answers the positions that come again and fills
    // `held` (position to media id) with those the engine must hold.
    QCoro::Task<std::set<int>> receiveRelay(Msgs msgs, std::map<int, std::string>* held, Reaches reached,
                                            Written written);
    QCoro::Task<void> receiveRelayOne(std::string cipher, std::string peer, std::function<void()> arrived,
                                      Reach reached, bool again = false,
                                      std::optional<std::int64_t> wrappedAt = std::nullopt);
    // One poll of the engine: polls, files the batch, then acknowledges it,
    // so that the engine lets go of a frame only after it was filed. Answers
    // the number of frames polled.
    QCoro::Task<int> relayTick(VeskEngine& engine);

    // --- the onion inbox -----------------------------------------------------
    QCoro::Task<void> receiveOnion(std::vector<std::string> frames);
    QCoro::Task<void> overflow(std::optional<std::string> peer, std::string cipher);
    // One drain of the engine's inbox; answers the number of frames drained.
    QCoro::Task<int> onionTick(VeskEngine& engine);

    // --- opening -------------------------------------------------------------
    QCoro::Task<std::optional<std::string>> open(std::string peer, std::string cipher, FullShelves full,
                                                 bool flagKeyChange = false, bool trial = false);
    QCoro::Task<std::optional<std::pair<std::string, std::string>>> openKnown(
        std::string cipher, FullShelves full, std::optional<std::string> skip = std::nullopt);
    QCoro::Task<std::optional<std::pair<std::string, std::string>>> openParked(std::string cipher);
    QCoro::Task<std::optional<std::string>> parkedKey(std::string peer, std::string senderKey);
    std::vector<std::string> keptIds() const;
    void keepOpened(const std::string& hash, const std::string& id, const std::string& plain, std::int64_t epoch,
                    bool parked = false);
    QCoro::Task<FullShelves> fullShelves(std::optional<std::string> only = std::nullopt);
    QCoro::Task<Shelved> hold(VeskDb& db, std::string peer, std::string plain, wire::UnwrappedMessage message);
    QCoro::Task<void> afterClose();
    void dropOpened();
    // Whether a message would take a new place on a shelf holding `onShelf`.
    static bool wantsShelfPlace(const wire::UnwrappedMessage& message, const std::set<std::string>& onShelf);

    // --- listening -----------------------------------------------------------
    // Starts the first listening pass once: 2 s from now, or 300 ms after
    // `frameDrawn` when that comes first.
    void listenAtStart();
    void frameDrawn();
    QCoro::Task<void> listenNow();
    // Hands the engine the seeds of the seeded pairs again (it keeps them
    // only while it runs), before the first listening pass.
    QCoro::Task<void> pushPairSeeds();
    struct Listened {
        std::set<std::string> keys;
        bool shortPass = false;
    };
    QCoro::Task<Listened> listenKnown(bool cache = false, std::set<std::string> skip = {});
    void listenAgainLater(std::set<std::string> skip);
    void listen(std::int32_t identity, const std::string& key, bool fresh = false,
                std::optional<bool> hidden = std::nullopt);
    void relistenMoved(const std::set<std::string>& out = {});
    QCoro::Task<void> unlistenOldBlocks();
    // Waits for the first pass for at most `wait`; answers whether it ended.
    QCoro::Task<bool> listenedFirst(Millis wait = Millis(30'000));
    // The engine the listens go to; the state's own unless set (tests).
    VeskEngine* listenEngine = nullptr;

    // --- reading order and doors ---------------------------------------------
    QCoro::Task<void> pinFirst(RowList rows);
    QCoro::Task<void> firstChats(RowList rows);
    void chatFirst(std::optional<std::string> chat);
    QCoro::Task<void> tellFirst();
    QCoro::Task<void> tellDoor(std::optional<std::string> chat);
    void doorAwakeFor(const std::string& peer);
    std::string pinsTold, firstChatsTold, firstTold;
    std::optional<std::string> firstChat, doorPeer;
    std::map<std::string, std::int64_t> doorWokenAt;

    std::set<std::string> hiddenKeys;
    bool listenStarted = false;
    bool listened = false;
    bool listenShort = false;

    // --- receive state -------------------------------------------------------
    std::map<std::string, std::string> peerOfKey;  // relay key to peer id
    std::int64_t sessionEpoch = 0;
    OpenedStore opened;
    std::map<std::string, std::int64_t> dupHealedAt;
    std::int64_t onionDrainedAt = 0;
    // Set while the vault database closes; openings wait for it.
    std::function<QCoro::Task<void>()> vaultClosing;
    const std::deque<SetAsideFrame>& setAside() const { return setAside_; }
    // Extra forget steps of `dropOpened` (first-contact store, early frames, typing).
    std::vector<std::function<void()>> onDropOpened;

    // Strikes an undecryptable frame; the third buries its hash for good.
    QCoro::Task<void> strikeUndecryptable(std::string hash, std::string source);

private:
    ReceiveDbs dbs() const;
    VeskDb& live() const;
    QCoro::Task<std::optional<std::string>> decrypt(std::string peer, std::string cipher,
                                                    std::function<void(const std::string&)> keep,
                                                    bool flagKeyChange, bool trial = false);
    QCoro::Task<void> signalFrame(std::string cipher, std::string tag, std::string hash, std::int64_t epoch,
                                  std::function<void()> arrived, Reach reached, bool again,
                                  std::optional<std::int64_t> wrappedAt);
    QCoro::Task<void> tagged(TaggedFrame frame);
    QCoro::Task<bool> onionOne(std::string frame, std::int64_t from);
    // A failure of `hash`; true when it may come again, false when it was set aside.
    QCoro::Task<bool> failedOnce(std::string hash, std::string peer, std::string error);
    void notify();

    VeskEngine& engineForListen() const;

    AppState& state_;
    std::unique_ptr<AppStateArrivals> arrivals_;
    std::unique_ptr<AppStateSearch> search_;
    std::unique_ptr<AppStateVoice> voice_;
    std::unique_ptr<AppStatePrefs> prefs_;
    std::unique_ptr<AppStatePhotos> photos_;
    Timer listenSoon_, listenLate_, listenAgain_;
    std::map<std::string, int> tries_;
    std::map<std::string, int> strikes_;
    std::deque<SetAsideFrame> setAside_;
    AddressQueue filingTurns_;
    bool sweptLeftovers_ = false;
};

}  // namespace zenfa
