// File drops in the application state: offering a file to the engine's
// files service (with progress, cancel and a day budget per container),
// withdrawing an offer, what a chat or group takes, and on the receiving
// side the fetch queue: one row per drop in the chat's database, walked one
// pass at a time, fetched by the engine into the container's "fetch" folder,
// sealed into "got" and filed under a name the program makes itself.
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

#include <QCoroTask>

#include "app/files/drop_fetch.h"
#include "app/files/drop_texts.h"
#include "app/files/media_progress.h"
#include "app/engine/engine_answers.h"
#include "core/wire/envelope.h"

namespace zenfa {

class AppState;
class VeskDb;

// The engine calls the drops make; bound to the state's engine unless a
// test puts others in.
struct DropEngine {
    std::function<QCoro::Task<std::string>(std::string job)> send, fetch, takeBack, values;
    std::function<QCoro::Task<std::string>(std::string host, std::string id, std::string token)> got;
    std::function<std::optional<FileProgress>(const std::string& key)> progress;
    std::function<void(const std::string& key)> cancel;
};

enum class WaitState { asks, coming, paused };
struct FileWait {
    std::int64_t size = 0;
    WaitState state = WaitState::asks;
    std::string autoGet = "always";
    double share = 0;
    bool operator==(const FileWait&) const = default;
};

// What the drops need of the parts around them. The defaults read the
// application state; tests replace single entries.
struct DropPorts {
    // The everyday database and, while it is open, the vault's.
    std::function<VeskDb*()> everyday, vault;
    // The id of the session's container (the day budget's key).
    std::function<std::string()> containerId;
    std::function<bool()> linkSendsHeld, everydayHeld, wipeBegun, online, torReady, servicesReady, unmetered;
    std::function<std::string()> sendMode, ownId;
    std::function<bool(const std::string& id)> isDevId;
    // The container's automatic-download choice of a kind ("always", "wifi", "never"),
    // and the reading of the stored choices (photo, video) that it answers from.
    std::function<std::string(DropKind kind)> autoChoice;
    std::function<QCoro::Task<std::map<DropKind, std::string>>()> loadChoices;
    // Progress: of an offer (preparing flag, share); of a fetch per chat key.
    std::function<void(const std::string& uid, bool preparing)> preparing;
    std::function<void(const std::string& uid, double share)> outgoing;
    std::function<void(const std::string& chatKey, const std::string& uid, std::int64_t done, std::int64_t total,
                       std::int64_t size)>
        incoming;
    std::function<void(const std::string& chatKey)> incomingDone;
    std::function<void(const std::string& chat)> chatChanged;
    // Files a stored arrival again (into: the database when it is not the everyday one).
    std::function<QCoro::Task<void>(std::string sender, wire::UnwrappedMessage message, std::string wire,
                                    bool fromBackPair, VeskDb* into)>
        applyArrival;
    // Files a note to self whose file came (by default `fileNoteFetched`).
    std::function<QCoro::Task<void>(DropFetch row, VeskDb* db)> fileNote;
    // Whether the own devices marked a note as gone (it is then never filed).
    std::function<QCoro::Task<bool>(std::string uid, std::int64_t writtenAt)> noteGone;
    // Queues the blur placeholder of a placed file.
    std::function<void(const std::string& path)> blurOf;
    // True while a backup is written or a restore runs: the start-up sealing waits then.
    std::function<bool()> backupBusy;
    // Runs an engine call with plain copies of sealed files (the engine reads files itself).
    std::function<QCoro::Task<std::string>(std::vector<std::string> paths,
                                           std::function<QCoro::Task<std::string>(std::vector<std::string>)> call)>
        withNativeFiles;
};

class AppStateFiles {
public:
    explicit AppStateFiles(AppState& state);

    DropEngine engine;
    DropPorts ports;

    // Sending.
    QCoro::Task<std::pair<std::optional<DropSent>, std::string>> sendDrop(std::vector<std::string> members,
                                                                          std::string path, std::string uid,
                                                                          bool progress = true);
    QCoro::Task<void> takeDropBack(std::string path, std::string uid);
    QCoro::Task<void> takeDropBackOf(std::string uid);
    QCoro::Task<bool> dropsFor(std::string peerId);
    QCoro::Task<bool> dropsForGroup(std::string groupId);
    QCoro::Task<bool> spoilersFor(std::string peerId);
    QCoro::Task<bool> spoilersForGroup(std::string groupId);
    bool dropsRoute() const;
    QCoro::Task<std::int64_t> fileLimitFor(std::string peerId);
    QCoro::Task<std::int64_t> fileLimitForGroup(std::string groupId);

    // The media whose send the user stopped; an offer under way is cancelled.
    std::set<std::string> cancelledMedia;
    // The day tally per container id, for this run only.
    std::map<std::string, std::string> dropDays;

    // Receiving. The path to file the message with ("" for the not-saved
    // line), or none when the message waits unfiled for its file.
    struct Arrived {
        std::optional<std::string> path;
        bool waits = false;
    };
    QCoro::Task<Arrived> dropArrived(std::string sender, wire::UnwrappedMessage message, VeskDb* db,
                                     bool fromBackPair, std::string wire);
    // Runs a pass over the due rows; callers need not wait.
    QCoro::Task<void> fetchDrops();
    QCoro::Task<void> pauseDownload(std::string uid);
    QCoro::Task<void> downloadNow(std::string uid);
    QCoro::Task<void> dropFetchTakenBack(std::string sender, std::string uid, VeskDb* db);
    // Stops the running fetch of a database that was shut (none: of whichever
    // database the session no longer holds) and rebuilds the waits.
    QCoro::Task<void> vaultFetchStops(VeskDb* db);
    QCoro::Task<void> loadFileWaits();
    void waitsHalted();
    // Finishes what an earlier run left in the fetch folders (files older than `cut`).
    QCoro::Task<void> sealLeftFetches(VeskDb* db, std::int64_t cut);
    // Stores a note to self whose drop was fetched: with its file moved under
    // a fresh name into the media folder when the row holds a fetched file,
    // else with the not-saved line under its text. Nothing when the note is
    // here already, was marked gone, or the database is not the everyday one.
    QCoro::Task<void> fileNoteFetched(VeskDb* db, DropFetch fetch, wire::UnwrappedMessage message);
    // A drop of a hidden chat sealed into the vault inbox while the vault is
    // shut: when its kind is fetched automatically now, the engine fetches it
    // blind (no key, no digest) into the vault's held folder, where the
    // arrival adopts it once the vault opens. Up to 3 tries, 30 s apart.
    QCoro::Task<void> holdDrop(std::string peer, wire::UnwrappedMessage message);
    int holdsRunning() const { return holdsRunning_; }

    // The progress the chat pages show, fed by the offers and the fetches.
    MediaProgress& mediaProgress() { return progress_; }
    const MediaProgress& mediaProgress() const { return progress_; }

    const std::map<std::string, FileWait>& fileWaits() const { return waits_; }
    std::optional<FileWait> fileWaitOf(const std::string& uid) const;
    bool passRuns() const { return fetchPassRuns_; }

    // Whether automatic download of a kind is on now.
    bool getsNow(DropKind kind) const;
    // A pass every 20 s from now on (none once a wipe has begun).
    void startPasses();

private:
    struct CurrentFetch {
        std::string chatKey;
        VeskDb* db = nullptr;
        std::string jobKey;
    };
    QCoro::Task<bool> hasCap(std::string peerId, std::string cap);
    QCoro::Task<bool> groupHasCap(std::string groupId, std::string cap);
    QCoro::Task<VeskDb*> dbOfChat(const std::string& peerId);
    QCoro::Task<void> passOver(VeskDb* db);
    bool passHeld() const;
    bool dbInUse(VeskDb* db) const;
    std::string chatKeyOf(VeskDb* db, const DropFetch& row) const;
    QCoro::Task<std::string> fetchOne(VeskDb* db, DropFetch row, wire::DropFrame drop, std::string chatKey, bool quiet,
                                      bool waiting);
    QCoro::Task<bool> autoRoad(VeskDb* db, DropFetch row, wire::UnwrappedMessage message);
    QCoro::Task<void> waitingRoad(VeskDb* db, DropFetch row, wire::UnwrappedMessage message);
    QCoro::Task<std::optional<DropFetch>> sealFetched(VeskDb* db, DropFetch row);
    QCoro::Task<void> fileNow(VeskDb* db, DropFetch row, wire::UnwrappedMessage message);
    QCoro::Task<void> letFetchGo(VeskDb* db, DropFetch row, wire::DropFrame drop);
    QCoro::Task<void> sayGot(VeskDb* db, DropFetch row, wire::DropFrame drop);
    QCoro::Task<void> neverCame(VeskDb* db, DropFetch row, wire::DropFrame drop);
    QCoro::Task<std::string> namedPath(const wire::UnwrappedMessage& message, VeskDb* db);
    FileWait waitFor(const wire::UnwrappedMessage& message, std::int64_t size, std::int64_t state) const;
    void setWait(const std::string& uid, std::optional<FileWait> wait);
    void markMoving(const std::string& uid, bool moving);
    void changedChat(const DropFetch& row);
    QCoro::Task<void> sealLeft(VeskDb* db, DropFetch row, std::int64_t cut);
    QCoro::Task<void> placeLeft(VeskDb* db, DropFetch row, wire::UnwrappedMessage message);

    AppState& state_;
    std::map<std::string, FileWait> waits_;
    std::map<std::string, std::int64_t> moved_;  // uid to the steady time of the last movement
    std::set<std::string> fetchesInHand_;
    std::optional<CurrentFetch> currentFetch_;
    bool fetchPassRuns_ = false, fetchPassAgain_ = false;
    std::shared_ptr<class DropTicker> passes_;
    std::map<DropKind, std::string> choices_{{DropKind::photo, "always"}, {DropKind::video, "wifi"}};
    MediaProgress progress_;
    int holdsRunning_ = 0;
};

// Whole (`whole`): a file exists at the path and is exactly `size` bytes long.
bool wholeFile(const std::string& path, std::int64_t size);
// The announced file: the file at `path` has the drop's size and its SHA-256
// equals the drop's digest; false on any failure. Reads the file: run it on a worker.
bool isTheFile(const std::string& path, const wire::DropFrame& drop);

}  // namespace zenfa
