// The working state of arrivals and files, the outbox, groups, the send mode,
// profile and handle, first contact, receiving, delivery, screen security,
// contacts and rooms: plain fields with their first values. The extensions
// that use them hold the behaviour; the state holds one instance of these.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/session/completer.h"
#include "core/runtime/clock.h"
#include "core/wire/carried_forms.h"

namespace zenfa {

class VeskDb;

// A count of queued outgoing rows of one database.
struct QueueSummary {
    std::int64_t rows = 0;
    std::int64_t parked = 0;
    bool operator==(const QueueSummary&) const = default;
};

// An own-device copy that came before its chat.
struct EarlyCopy {
    std::string sender, uid, wire;
    std::int64_t at = 0, arrivedAt = 0, wrappedAt = 0;
    std::shared_ptr<VeskDb> db;
    std::string into;
    std::optional<std::pair<std::int64_t, std::int64_t>> reached;
};

// The 90 s catch-up hold of the asks for missing slices.
struct CatchupHold {
    bool held = false;
    std::int64_t asked = 0, answered = 0;
    std::int64_t last = -1;
};

// The gate of the handle repoint.
struct RepointGate {
    bool going = false;
    bool settled = false;
    std::int64_t tries = 0;
};

enum class DeliveryMode { always, helper, checkIns };

struct MessagingFields {
    // Arrivals and files.
    std::set<std::string> filingIds;
    std::set<std::string> dropsFetching;
    std::vector<EarlyCopy> earlyCopies;
    std::int64_t earlyCount = 0;

    // Outbox.
    std::set<std::string> sendsInFlight;
    std::map<std::string, std::int64_t> drainCounts;
    std::map<std::string, std::int64_t> drainCountsB;
    std::map<std::string, std::string> drainPeers;
    QueueSummary queuedLive;
    QueueSummary queuedVault;
    std::shared_ptr<Timer> outboxTimer;
    bool draining = false;
    std::optional<std::int64_t> routeBackAt;
    std::optional<bool> relayHealthy;
    bool everydayHold = false;
    bool markRead = false;
    bool markTaken = false;
    std::map<std::string, bool> heldBundleCtl;
    std::map<std::pair<std::string, std::string>, std::int64_t> heldReceipts;  // at most 500
    std::map<std::string, std::function<void()>> heldMedia;
    std::function<std::string()> makeBundle;
    bool replaying = false;
    std::shared_ptr<Timer> slicesTimer;
    std::optional<Completer> slicesRun;
    CatchupHold catchup;
    std::map<std::string, std::int64_t> needCounts;
    std::map<std::string, std::int64_t> needCountsB;
    std::set<std::string> waitingForCard;
    std::set<std::string> startersSent;
    std::map<std::string, std::int64_t> newSessionAnswers;
    std::set<std::string> keyChangedPeers;
    std::set<std::string> editsDraining;
    std::set<std::string> waitingPaths;
    std::set<std::string> pinsInFlight;
    std::set<std::string> framesDraining;
    std::optional<Completer> openersRun;
    std::map<std::string, std::int64_t> receiptAt;
    bool flushing = false;

    // Groups.
    std::map<std::string, Completer> laneRuns;
    std::set<std::string> lanesAgain;
    std::map<std::string, std::int64_t> endAgainAt;
    std::map<std::string, std::string> removedFrom;

    // Send mode and listeners.
    std::string sendMode = "private";
    std::optional<std::string> engineMode;
    Completer sendModeSwitch = Completer::completed();
    bool listenersMoved = false;

    // Profile and handle.
    std::optional<std::string> myHandle;
    std::int64_t myAvatar = 0;
    std::int64_t quietAvatar = 0;
    bool handleListed = false;
    std::string handleName;
    RepointGate repointGate;
    std::shared_ptr<Timer> repointTimer;
    bool handleForeign = false;
    std::optional<Completer> handleRun;

    // First contact.
    bool firstContactReady = false;
    std::int64_t fcCounter = 0;
    std::map<std::string, std::string> peerFc;
    bool peerFcUnreadable = false;
    bool fcUnreadable = false;
    std::int64_t fcTries = 0;
    std::shared_ptr<Timer> fcTimer;
    std::int64_t fcListenFailures = 0;
    std::shared_ptr<Timer> fcListenTimer;

    // Receive.
    std::string pinnedFirst;
    std::string firstChatsKey;
    std::set<std::string> listenedHidden;
    std::map<std::string, std::string> firstOf;
    std::string toldFirst;
    std::optional<std::string> firstChat;
    std::optional<std::string> doorTold;
    std::map<std::string, std::int64_t> doorAwake;
    Completer listenedFirst;
    bool listenStarted = false;
    std::int64_t lastOnionAt = Clock::current().nowMs();
    static constexpr std::int64_t kOpenedKeptWeight = 8'388'608;  // bytes of plain text
    static constexpr std::int64_t kFirstKeptCapacity = 1'048'576;
    std::int64_t keptBytes = 0;
    std::map<std::string, std::int64_t> relayCounts;

    // Delivery, heartbeat and helper.
    std::int64_t lastListenAt = 0;
    std::int64_t lastDrainAt = 0;
    std::int64_t lastGapAt = 0;
    std::vector<std::string> gaps;
    std::int64_t jobRuns = 0;
    std::int64_t lastJobAt = 0;  // seconds
    std::int64_t beats = 0;
    DeliveryMode deliveryMode = DeliveryMode::always;
    std::string dataPath;
    bool torStopped = false;
    bool checkInRunning = false;
    bool inFront = false;
    std::shared_ptr<Timer> sleepTimer;
    std::shared_ptr<Timer> wakeTimer;
    std::shared_ptr<Timer> sleepLaterTimer;
    std::int64_t lastCheckAt = 0;
    std::int64_t lastWakeAt = 0;
    std::string lastCheckHow;
    std::string lastCheckRelays;
    std::int64_t lastCheckTriedAt = 0;
    std::int64_t decoyEnteredAt = 0;
    std::int64_t jobRunsAtDecoy = 0;
    std::optional<std::int64_t> sealedAt;
    bool nudgeDue = false;
    std::shared_ptr<Timer> heartbeatTimer;
    bool helperOffered = false;
    bool helperInstalled = false;
    std::optional<std::string> helperName;
    std::string helperGone;
    std::shared_ptr<Timer> helperTimer;
    Completer helperChain = Completer::completed();
    bool helperRefused = false;
    std::string googleCard;
    Completer torChain = Completer::completed();
    std::int64_t sleepTries = 0;
    bool knockAgainDue = false;
    std::function<std::int64_t()> clock = [] { return Clock::current().nowMs(); };

    // Screen security and screenshot words.
    std::optional<std::pair<bool, bool>> lockSeen;  // (locked, enabled)
    bool pinBlocksShots = false;
    bool windowSecure = false;
    bool shotsCard = false;
    std::map<std::string, wire::ShotsWord> shotsWords;
    std::int64_t secureScreens = 0;
    std::optional<bool> secureApplied;
    std::optional<bool> recentsApplied;

    // Contacts.
    std::set<std::string> notThemIds;
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> tidyWaits;  // (at, wait)
    std::map<std::string, Completer> letIn;

    // Rooms.
    std::map<std::string, Completer> roomNumbers;
    std::map<std::string, std::set<std::string>> roomMembers;
    std::shared_ptr<Timer> roomTimer;
    std::optional<std::string> shownName;
    std::map<std::string, Completer> roomBusy;
    std::map<std::string, Completer> roomTakes;
    std::set<std::string> knocksLater;
    std::map<std::string, Completer> roomLinks;
    std::set<std::string> joining;
    std::map<std::string, std::vector<std::int64_t>> fullSaid;
    std::map<std::string, std::int64_t> fullAt;
    std::set<std::string> roomsFull;
    std::set<std::string> letInRooms;
};

}  // namespace zenfa
