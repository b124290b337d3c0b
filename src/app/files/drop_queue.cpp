// The receiving side of drops: arrivals, the fetch queue and its passes,
// the two roads of a row (automatic: the message waits unfiled for its file;
// waiting: the message is filed and shows a placeholder), letting a row go
// and telling the sender that the file came.
#include <algorithm>
#include <cstdio>

#include "app/db/vesk_db.h"
#include "app/files/app_state_files.h"
#include "app/files/drop_disk.h"
#include "app/files/drop_ticker.h"
#include "app/lock/shredding.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/receive/received_files.h"
#include "app/state/app_state.h"
#include "core/fs/file_system.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

using namespace dropdisk;

namespace {

constexpr std::int64_t kHaltedMs = 75'000;
constexpr const char* kNotesSelf = "_notes_self_";
constexpr const char* kNeverSaved = "An attachment could not be saved on this computer";

void queueNote(const std::string& what, const std::string& why) { trace("files: " + what + " (" + why + ")"); }

bool quietKind(const wire::UnwrappedMessage& m) { return m.gif || m.voice; }

bool finalAnswer(const std::string& answer) {
    return answer == "error: gone" || answer == "error: bad" || answer == "error: denied";
}

std::int64_t wallMs() { return Clock::current().nowMs(); }

bool filesAlbum(const wire::UnwrappedMessage& m) { return m.album && m.album->files; }

}  // namespace

bool wholeFile(const std::string& path, std::int64_t size) {
    try {
        auto fs = files();
        return fs.entry(path).kind == FileEntry::Kind::File && static_cast<std::int64_t>(fs.size(path)) == size;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<FileWait> AppStateFiles::fileWaitOf(const std::string& uid) const {
    const auto at = waits_.find(uid);
    if (at == waits_.end()) return std::nullopt;
    return at->second;
}

void AppStateFiles::setWait(const std::string& uid, std::optional<FileWait> wait) {
    if (wait) {
        waits_[uid] = *wait;
    } else {
        waits_.erase(uid);
        moved_.erase(uid);
    }
    state_.notifyListeners();
}

void AppStateFiles::markMoving(const std::string& uid, bool moving) {
    if (moving) moved_[uid] = Clock::current().steadyMs();
    else moved_.erase(uid);
}

bool AppStateFiles::getsNow(DropKind kind) const {
    if (kind == DropKind::none) return true;
    return fetchedByChoice(kind, ports.autoChoice(kind), ports.unmetered());
}

FileWait AppStateFiles::waitFor(const wire::UnwrappedMessage& message, std::int64_t size, std::int64_t state) const {
    const DropKind kind = dropKindOf(message.fileName, filesAlbum(message));
    FileWait wait;
    wait.size = size;
    wait.state = state == kFetchComing ? WaitState::coming : state == kFetchPaused ? WaitState::paused : WaitState::asks;
    wait.autoGet = kind == DropKind::none ? "always" : ports.autoChoice(kind);
    return wait;
}

std::string AppStateFiles::chatKeyOf(VeskDb* db, const DropFetch& row) const {
    return db->container().chatKey(row.groupId.value_or(row.sender));
}

void AppStateFiles::changedChat(const DropFetch& row) {
    ports.chatChanged(row.groupId ? "group:" + *row.groupId : row.sender);
}

// The final name of a received file: a fresh random leaf in the media folder
// and at most a short, harmless type ending of the sender's name.
QCoro::Task<std::string> AppStateFiles::namedPath(const wire::UnwrappedMessage& message, VeskDb* db) {
    auto finding = db->container().mediaDir();
    const std::string dir = co_await std::move(finding);
    std::string path = message.fileName ? receivedFilePath(*message.fileName, dir) : receivedImagePath(dir);
    co_return path;
}

bool AppStateFiles::dbInUse(VeskDb* db) const { return db && (db == ports.everyday() || db == ports.vault()); }

bool AppStateFiles::passHeld() const {
    return ports.everydayHeld() || ports.wipeBegun() || !ports.online() || !ports.torReady();
}

// ---- arrival -------------------------------------------------------------

QCoro::Task<AppStateFiles::Arrived> AppStateFiles::dropArrived(std::string sender, wire::UnwrappedMessage message,
                                                               VeskDb* db, bool fromBackPair, std::string wire) {
    const std::string uid = message.msgUid.value_or("");
    const wire::DropFrame drop = *message.drop;
    auto reading = fetchOf(*db, uid);
    const auto row = co_await std::move(reading);
    if (!row) {
        auto asking = fetchRefused(*db, drop.id);
        if (const auto refusal = co_await std::move(asking)) {
            queueNote("drop refused", *refusal);
            co_return Arrived{std::string(), false};
        }
        auto finding = db->container().mediaDir();
        const std::string media = co_await std::move(finding);
        auto making = runOnWorker([media, token = drop.token.value_or("")] {
            const std::string path = fetchPathIn(media);
            return std::make_pair(path, takeHeld(media, token, path));
        });
        const auto made = co_await std::move(making);
        const DropKind kind = dropKindOf(message.fileName, filesAlbum(message));
        const bool automatic = made.second || getsNow(kind);
        const std::int64_t now = wallMs();
        auto seeing = noteSeen(*db, drop.id, now);
        co_await std::move(seeing);
        DropFetch fresh;
        fresh.msgUid = uid;
        fresh.sender = sender;
        fresh.groupId = message.groupId;
        fresh.wire = wire;
        fresh.backPair = fromBackPair;
        fresh.size = drop.size;
        fresh.path = made.first;
        fresh.state = automatic ? kFetchQueued : kFetchAsks;
        fresh.at = now;
        auto noting = noteFetch(*db, fresh);
        co_await std::move(noting);
        if (automatic) {
            if (!quietKind(message)) ports.incoming(chatKeyOf(db, fresh), uid, 0, drop.chunks, drop.size);
            runDetached(fetchDrops());
            co_return Arrived{std::nullopt, false};
        }
        setWait(uid, waitFor(message, drop.size, kFetchAsks));
        auto naming = namedPath(message, db);
        std::string named = co_await std::move(naming);
        co_return Arrived{std::move(named), true};
    }
    switch (row->state) {
    case kFetchQueued:
        co_return Arrived{std::nullopt, false};
    case kFetchFetched: {
        auto naming = namedPath(message, db);
        const std::string target = co_await std::move(naming);
        try {
            auto moving = moveFile(row->path, target);
            co_await std::move(moving);
        } catch (const std::exception& e) {
            queueNote("fetched file not placed", exceptionTypeName(e));
            co_return Arrived{std::string(), false};
        }
        ports.blurOf(target);
        co_return Arrived{target, false};
    }
    case kFetchMissed:
    case kFetchFiled:
        co_return Arrived{std::string(), false};
    default: {
        setWait(uid, waitFor(message, drop.size, row->state));
        auto naming = namedPath(message, db);
        std::string named = co_await std::move(naming);
        co_return Arrived{std::move(named), true};
    }
    }
}

// ---- the pass ------------------------------------------------------------

void AppStateFiles::startPasses() {
    if (passes_) return;
    passes_ = std::make_shared<DropTicker>(Millis(20'000), [this] {
        if (!ports.wipeBegun()) runDetached(fetchDrops());
    });
}

QCoro::Task<void> AppStateFiles::fetchDrops() {
    {
        auto loading = loadFileWaits();
        co_await std::move(loading);
    }
    if (fetchPassRuns_) {
        fetchPassAgain_ = true;
        co_return;
    }
    fetchPassRuns_ = true;
    bool stopped = false;
    do {
        fetchPassAgain_ = false;
        std::vector<VeskDb*> dbs{ports.everyday()};
        if (VeskDb* vault = ports.vault()) dbs.push_back(vault);
        for (VeskDb* db : dbs) {
            if (!db) continue;
            if (passHeld()) {
                stopped = true;
                break;
            }
            try {
                auto passing = passOver(db);
                co_await std::move(passing);
            } catch (const std::exception& e) {
                queueNote("fetch pass stopped", exceptionTypeName(e));
            }
        }
    } while (!stopped && fetchPassAgain_);
    if (stopped) waitsHalted();
    fetchPassRuns_ = false;
}

QCoro::Task<void> AppStateFiles::passOver(VeskDb* db) {
    auto reading = dueFetches(*db, wallMs());
    const auto rows = co_await std::move(reading);
    for (const auto& row : rows) {
        if (ports.everydayHeld() || ports.wipeBegun() || !(ports.online() && ports.torReady()) || !dbInUse(db))
            co_return;
        const InHand held(fetchesInHand_, row.msgUid);
        if (!held.taken) continue;
        const wire::UnwrappedMessage message = wire::unwrapMessage(row.wire);
        if (!message.drop) {
            auto dropping = dropFetchRow(*db, row.msgUid);
            co_await std::move(dropping);
            continue;
        }
        if (row.state == kFetchFiled) {
            auto telling = sayGot(db, row, *message.drop);
            co_await std::move(telling);
        } else if (row.state >= kFetchAsks) {
            auto waiting = waitingRoad(db, row, message);
            co_await std::move(waiting);
        } else {
            auto road = autoRoad(db, row, message);
            if (!(co_await std::move(road))) co_return;
        }
    }
}

void AppStateFiles::waitsHalted() {
    const std::int64_t now = Clock::current().steadyMs();
    bool any = false;
    for (auto& [uid, wait] : waits_) {
        if (wait.state != WaitState::coming) continue;
        const auto at = moved_.find(uid);
        if (at != moved_.end() && now - at->second < kHaltedMs) continue;
        wait.state = WaitState::asks;
        any = true;
    }
    if (any) state_.notifyListeners();
}

QCoro::Task<void> AppStateFiles::loadFileWaits() {
    if (VeskDb* db = ports.everyday(); db && db->container().quiet()) co_return;
    try {
        auto reading = ports.loadChoices();
        choices_ = co_await std::move(reading);
    } catch (const std::exception& e) {
        queueNote("download choices not read", exceptionTypeName(e));
    }
    try {
        std::set<std::string> before;
        for (const auto& [uid, wait] : waits_) before.insert(uid);
        std::set<std::string> keep;
        const std::int64_t now = Clock::current().steadyMs();
        for (VeskDb* db : {ports.everyday(), ports.vault()}) {
            if (!db) continue;
            auto reading = filedFetches(*db);
            const auto rows = co_await std::move(reading);
            for (const auto& row : rows) {
                keep.insert(row.msgUid);
                if (waits_.contains(row.msgUid)) continue;
                FileWait wait = waitFor(wire::unwrapMessage(row.wire), row.size, row.state);
                if (wait.state == WaitState::coming) {
                    const auto at = moved_.find(row.msgUid);
                    if (at == moved_.end() || now - at->second >= kHaltedMs) wait.state = WaitState::asks;
                }
                waits_[row.msgUid] = wait;
            }
        }
        for (const auto& uid : before)
            if (!keep.contains(uid)) {
                waits_.erase(uid);
                moved_.erase(uid);
            }
    } catch (const std::exception& e) {
        queueNote("waits not rebuilt", exceptionTypeName(e));
    }
}

// ---- one fetch -----------------------------------------------------------

QCoro::Task<std::string> AppStateFiles::fetchOne(VeskDb* db, DropFetch row, wire::DropFrame drop, std::string chatKey,
                                                 bool quiet, bool waiting) {
    const std::string jobKey = "f:" + drop.id;
    currentFetch_ = CurrentFetch{chatKey, db, jobKey};
    if (waiting) markMoving(row.msgUid, true);
    const std::string uid = row.msgUid;
    DropTicker ticker(Millis(500), [this, jobKey, quiet, waiting, uid, drop, chatKey] {
        const auto now = engine.progress(jobKey);
        if (!now || quiet) return;
        if (!waiting) {
            ports.incoming(chatKey, uid, now->done * drop.chunks / now->total, drop.chunks, drop.size);
            return;
        }
        const auto at = waits_.find(uid);
        if (at == waits_.end()) return;
        const double share = static_cast<double>(now->done) / static_cast<double>(now->total);
        if (share > at->second.share) markMoving(uid, true);
        at->second.share = share;
        at->second.state = WaitState::coming;
        state_.notifyListeners();
    });
    trace("media fetch start");
    const std::int64_t began = Clock::current().steadyMs();
    std::string answer;
    try {
        auto fetching = engine.fetch(drop.fetchJob(row.path));
        answer = co_await std::move(fetching);
    } catch (const std::exception& e) {
        answer = "error: " + exceptionTypeName(e);
    }
    ticker.stop();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(Clock::current().steadyMs() - began) / 1000.0);
    // The engine's answer is traced by its first word only: it may name paths.
    const std::string code = answer.substr(0, answer.find_first_of(" \n", answer.rfind("error: ", 0) == 0 ? 7 : 0));
    trace(answer == "ok" ? std::string("media fetch ok +") + seconds + "s"
                         : "media fetch failed: " + code + " +" + seconds + "s");
    if (waiting) markMoving(uid, false);
    if (currentFetch_ && currentFetch_->jobKey == jobKey && currentFetch_->db == db) currentFetch_.reset();
    co_return answer;
}

// Answers false when the pass over this database has to end.
QCoro::Task<bool> AppStateFiles::autoRoad(VeskDb* db, DropFetch row, wire::UnwrappedMessage message) {
    const wire::DropFrame drop = *message.drop;
    const std::string chatKey = chatKeyOf(db, row);
    if (row.state == kFetchQueued) {
        auto blocking = db->isBlocked(row.sender);
        if (co_await std::move(blocking)) {
            auto letting = letFetchGo(db, row, drop);
            co_await std::move(letting);
            co_return true;
        }
        if (wallMs() - row.at > kDropAgeMost) {
            auto setting = fetchState(*db, row.msgUid, kFetchMissed);
            co_await std::move(setting);
        } else {
            auto finding = db->container().mediaDir();
            const std::string media = co_await std::move(finding);
            auto adopting = runOnWorker(
                [media, token = drop.token.value_or(""), path = row.path] { return takeHeld(media, token, path); });
            co_await std::move(adopting);
            auto fetching = fetchOne(db, row, drop, chatKey, quietKind(message), false);
            const std::string answer = co_await std::move(fetching);
            auto again = fetchOf(*db, row.msgUid);
            const auto now = co_await std::move(again);
            if (!now) {
                auto letting = letFetchGo(db, row, drop);
                co_await std::move(letting);
                co_return true;
            }
            if (answer != "ok" && now->state == kFetchPaused) {
                ports.incomingDone(chatKey);
                auto filing = fileNow(db, *now, message);
                co_await std::move(filing);
                co_return true;
            }
            if (answer == "ok") {
                auto setting = fetchState(*db, row.msgUid, kFetchFetched);
                co_await std::move(setting);
            } else if (finalAnswer(answer)) {
                auto setting = fetchState(*db, row.msgUid, kFetchMissed);
                co_await std::move(setting);
            } else {
                auto trying = fetchTried(*db, row.msgUid, now->tries + 1, wallMs());
                co_await std::move(trying);
                co_return true;
            }
        }
    }
    {
        auto again = fetchOf(*db, row.msgUid);
        const auto now = co_await std::move(again);
        if (now && now->state == kFetchFetched) {
            auto sealing = sealFetched(db, *now);
            if (!(co_await std::move(sealing))) co_return true;
        }
    }
    ports.incomingDone(chatKey);
    if (!dbInUse(db)) co_return false;
    auto again = fetchOf(*db, row.msgUid);
    const auto now = co_await std::move(again);
    if (!now) {
        auto letting = letFetchGo(db, row, drop);
        co_await std::move(letting);
        co_return true;
    }
    auto filing = fileNow(db, *now, message);
    co_await std::move(filing);
    if (!dbInUse(db)) co_return false;
    auto letting = letFetchGo(db, *now, drop);
    co_await std::move(letting);
    co_return true;
}

QCoro::Task<void> AppStateFiles::waitingRoad(VeskDb* db, DropFetch row, wire::UnwrappedMessage message) {
    const wire::DropFrame drop = *message.drop;
    const std::string uid = row.msgUid;
    if (state_.receive().arrivals().filing().contains(uid)) co_return;
    auto reading = db->incomingFilePath(uid);
    std::optional<std::string> target = co_await std::move(reading);
    if (!target && row.state == kFetchPaused) {
        auto seeking = db->sentMediaRow(uid);
        if (!(co_await std::move(seeking))) {
            auto filing = fileNow(db, row, message);
            co_await std::move(filing);
            auto rereading = db->incomingFilePath(uid);
            target = co_await std::move(rereading);
        }
    }
    if (!target) {
        setWait(uid, std::nullopt);
        auto letting = letFetchGo(db, row, drop);
        co_await std::move(letting);
        co_return;
    }
    auto here = existsNow(row.path);
    const bool fetchedThere = co_await std::move(here);
    if (!fetchedThere) {
        auto checking = wholeNow(*target, row.size);
        if (co_await std::move(checking)) {
            auto setting = fetchState(*db, uid, kFetchFiled);
            co_await std::move(setting);
            setWait(uid, std::nullopt);
            auto letting = letFetchGo(db, row, drop);
            co_await std::move(letting);
            changedChat(row);
            co_return;
        }
    }
    auto blocking = db->isBlocked(row.sender);
    const bool blocked = co_await std::move(blocking);
    if (wallMs() - row.at > kDropAgeMost || blocked) {
        auto never = neverCame(db, row, drop);
        co_await std::move(never);
        co_return;
    }
    std::int64_t state = row.state;
    if (state == kFetchAsks && getsNow(dropKindOf(message.fileName, filesAlbum(message)))) {
        state = kFetchComing;
        auto setting = fetchState(*db, uid, state);
        co_await std::move(setting);
    }
    FileWait wait = waitFor(message, drop.size, state);
    if (const auto old = fileWaitOf(uid)) wait.share = old->share;
    setWait(uid, wait);
    if (state != kFetchComing) co_return;

    auto fetching = fetchOne(db, row, drop, chatKeyOf(db, row), quietKind(message), true);
    const std::string answer = co_await std::move(fetching);
    auto again = fetchOf(*db, uid);
    const auto now = co_await std::move(again);
    auto rereading = db->incomingFilePath(uid);
    target = co_await std::move(rereading);
    if (!now || !target) {
        setWait(uid, std::nullopt);
        auto letting = letFetchGo(db, now.value_or(row), drop);
        co_await std::move(letting);
        co_return;
    }
    if (answer != "ok" && now->state == kFetchPaused) {
        if (auto w = fileWaitOf(uid)) {
            w->state = WaitState::paused;
            setWait(uid, *w);
        }
        co_return;
    }
    if (answer == "ok") {
        bool placed = true;
        try {
            auto moving = moveFile(now->path, *target);
            co_await std::move(moving);
        } catch (const std::exception& e) {
            queueNote("fetched file not placed", exceptionTypeName(e));
            placed = false;
        }
        if (!placed) {
            auto never = neverCame(db, *now, drop);
            co_await std::move(never);
            co_return;
        }
        auto setting = fetchState(*db, uid, kFetchFiled);
        co_await std::move(setting);
        ports.blurOf(*target);
        setWait(uid, std::nullopt);
        auto letting = letFetchGo(db, *now, drop);
        co_await std::move(letting);
        changedChat(row);
        co_return;
    }
    if (finalAnswer(answer)) {
        auto never = neverCame(db, *now, drop);
        co_await std::move(never);
        co_return;
    }
    auto trying = fetchTried(*db, uid, now->tries + 1, wallMs());
    co_await std::move(trying);
    if (auto w = fileWaitOf(uid)) {
        w->state = WaitState::asks;
        setWait(uid, *w);
    }
}

QCoro::Task<std::optional<DropFetch>> AppStateFiles::sealFetched(VeskDb* db, DropFetch row) {
    if (!inFetchFolder(row.path)) co_return row;
    const std::string got = gotPathFor(row.path);
    auto here = existsNow(row.path);
    if (co_await std::move(here)) {
        bool sealed = true;
        try {
            // Written again through the file system in force, which seals the
            // plain file the engine wrote.
            auto moving = onDisk([from = row.path, got, size = row.size] {
                auto fs = files();
                if (!wholeFile(got, size)) {
                    fs.makeFolders(got.substr(0, got.find_last_of('/')));
                    const Bytes content = fs.read(from);
                    fs.write(got, content);
                }
                shredFileWith(fs, from);
            });
            co_await std::move(moving);
        } catch (const std::exception& e) {
            trace("media seal failed: " + exceptionTypeName(e));
            sealed = false;
        }
        if (!sealed) {
            auto shredding = shredQuietly({row.path});
            co_await std::move(shredding);
            try {
                auto setting = fetchState(*db, row.msgUid, kFetchQueued);
                co_await std::move(setting);
            } catch (const std::exception&) {
            }
            co_return std::nullopt;
        }
        auto storing = fetchPath(*db, row.msgUid, got);
        co_await std::move(storing);
        auto shredding = shredQuietly({row.path + ".part", row.path + ".open"});
        co_await std::move(shredding);
        trace("media seal ok");
        co_return row.withPath(got);
    }
    auto there = existsNow(got);
    if (co_await std::move(there)) {
        auto storing = fetchPath(*db, row.msgUid, got);
        co_await std::move(storing);
        co_return row.withPath(got);
    }
    auto setting = fetchState(*db, row.msgUid, kFetchQueued);
    co_await std::move(setting);
    co_return std::nullopt;
}

QCoro::Task<void> AppStateFiles::fileNow(VeskDb* db, DropFetch row, wire::UnwrappedMessage message) {
    try {
        if (row.sender == kNotesSelf) {
            auto filing = ports.fileNote(row, db);
            co_await std::move(filing);
        } else {
            auto filing = ports.applyArrival(row.sender, std::move(message), row.wire, row.backPair,
                                             db == ports.everyday() ? nullptr : db);
            co_await std::move(filing);
        }
    } catch (const std::exception& e) {
        queueNote("fetched message not filed", exceptionTypeName(e));
    }
}

QCoro::Task<void> AppStateFiles::letFetchGo(VeskDb* db, DropFetch row, wire::DropFrame drop) {
    ports.incomingDone(chatKeyOf(db, row));
    auto shredding = shredQuietly({row.path, row.path + ".part", row.path + ".open"});
    co_await std::move(shredding);
    auto telling = sayGot(db, row, drop);
    co_await std::move(telling);
}

QCoro::Task<void> AppStateFiles::sayGot(VeskDb* db, DropFetch row, wire::DropFrame drop) {
    if (drop.token && wallMs() - row.at < kDropAgeMost) {
        std::string answer;
        try {
            auto telling = engine.got(drop.host, drop.id, *drop.token);
            answer = co_await std::move(telling);
        } catch (const std::exception& e) {
            answer = "error: " + exceptionTypeName(e);
        }
        if (answer != "ok" && answer != "error: denied") {
            auto again = fetchOf(*db, row.msgUid);
            const auto now = co_await std::move(again);
            if (!now) co_return;
            auto setting = fetchState(*db, row.msgUid, kFetchFiled);
            co_await std::move(setting);
            auto trying = fetchTried(*db, row.msgUid, now->tries + 1, wallMs());
            co_await std::move(trying);
            co_return;
        }
    }
    auto dropping = dropFetchRow(*db, row.msgUid);
    co_await std::move(dropping);
}

QCoro::Task<void> AppStateFiles::neverCame(VeskDb* db, DropFetch row, wire::DropFrame drop) {
    setWait(row.msgUid, std::nullopt);
    auto marking = db->fileNeverCame(row.msgUid, kNeverSaved);
    co_await std::move(marking);
    auto letting = letFetchGo(db, row, drop);
    co_await std::move(letting);
    changedChat(row);
}

// ---- the user and the sender ---------------------------------------------

QCoro::Task<void> AppStateFiles::pauseDownload(std::string uid) {
    for (VeskDb* db : {ports.everyday(), ports.vault()}) {
        if (!db) continue;
        auto reading = fetchOf(*db, uid);
        const auto row = co_await std::move(reading);
        if (!row) continue;
        if (row->state != kFetchQueued && row->state != kFetchComing) co_return;
        auto setting = fetchState(*db, uid, kFetchPaused);
        co_await std::move(setting);
        if (auto w = fileWaitOf(uid)) {
            w->state = WaitState::paused;
            setWait(uid, *w);
        }
        const auto message = wire::unwrapMessage(row->wire);
        if (message.drop) engine.cancel("f:" + message.drop->id);
        co_return;
    }
}

QCoro::Task<void> AppStateFiles::downloadNow(std::string uid) {
    for (VeskDb* db : {ports.everyday(), ports.vault()}) {
        if (!db) continue;
        auto reading = fetchOf(*db, uid);
        const auto row = co_await std::move(reading);
        if (!row || row->state < kFetchAsks) continue;
        auto setting = fetchState(*db, uid, kFetchComing);
        co_await std::move(setting);
        if (auto w = fileWaitOf(uid)) {
            w->state = WaitState::coming;
            setWait(uid, *w);
        }
        runDetached(fetchDrops());
        co_return;
    }
}

QCoro::Task<void> AppStateFiles::dropFetchTakenBack(std::string sender, std::string uid, VeskDb* db) {
    try {
        auto reading = fetchOf(*db, uid);
        const auto row = co_await std::move(reading);
        if (!row || row->sender != sender) co_return;
        const auto message = wire::unwrapMessage(row->wire);
        if (!message.drop) co_return;
        engine.cancel("f:" + message.drop->id);
        setWait(uid, std::nullopt);
        auto letting = letFetchGo(db, *row, *message.drop);
        co_await std::move(letting);
    } catch (const std::exception& e) {
        queueNote("taken-back fetch not dropped", exceptionTypeName(e));
    }
}

QCoro::Task<void> AppStateFiles::vaultFetchStops(VeskDb* db) {
    // Without a database named: the one the running fetch writes for, when
    // the session no longer holds it.
    if (currentFetch_ && (db ? currentFetch_->db == db : !dbInUse(currentFetch_->db))) {
        engine.cancel(currentFetch_->jobKey);
        ports.incomingDone(currentFetch_->chatKey);
    }
    auto loading = loadFileWaits();
    co_await std::move(loading);
}

}  // namespace zenfa
