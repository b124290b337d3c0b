// Offering drops and withdrawing them; what chats and groups take.
#include "app/files/app_state_files.h"

#include <algorithm>

#include "app/db/key_store_call.h"
#include "app/db/rows/group_shots_rows.h"
#include "app/db/vesk_db.h"
#include "app/engine/engine_ports.h"
#include "app/engine/vesk_engine.h"
#include "app/files/drop_ticker.h"
#include "app/files/native_files.h"
#include "app/lock/vesk_container.h"
#include "app/lock/within.h"
#include "app/receive/app_state_arrivals.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_route.h"
#include "app/state/app_state.h"
#include "core/fs/file_system.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

void note(const std::string& what, const std::string& why) { trace("files: " + what + " (" + why + ")"); }

}  // namespace

AppStateFiles& AppState::fileDrops() {
    if (!fileDrops_) fileDrops_ = std::make_shared<AppStateFiles>(*this);
    return *fileDrops_;
}

AppStateFiles::AppStateFiles(AppState& state) : state_(state) {
    AppState* s = &state;
    engine.send = [s](std::string job) { return s->engine().fileSend(std::move(job)); };
    engine.fetch = [s](std::string job) { return s->engine().fileFetch(std::move(job)); };
    engine.takeBack = [s](std::string job) { return s->engine().fileTakeBack(std::move(job)); };
    engine.values = [s](std::string job) { return s->engine().fileValues(std::move(job)); };
    engine.got = [s](std::string host, std::string id, std::string token) {
        return s->engine().fileGot(std::move(host), std::move(id), std::move(token));
    };
    engine.progress = [s](const std::string& key) { return s->engine().fileProgressOf(key); };
    engine.cancel = [s](const std::string& key) { s->engine().fileCancel(key); };

    auto dbs = [s] { return s->receive().hooks.dbs ? s->receive().hooks.dbs() : ReceiveDbs{}; };
    ports.everyday = [dbs] { return dbs().live; };
    ports.vault = [dbs] { return dbs().vault; };
    ports.containerId = [this] {
        VeskDb* db = ports.everyday();
        return db ? db->container().id() : std::string();
    };
    ports.linkSendsHeld = [] { return linkHold().sendHeld(); };
    ports.everydayHeld = [] { return everydayHeld()(); };
    ports.wipeBegun = [s] { return s->wipeBegun; };
    ports.online = [s] { return s->networkOnline; };
    ports.torReady = [s] { return s->transport().torReady(); };
    ports.servicesReady = [s] { return s->transport().servicesReady(); };
    ports.unmetered = [s] { return unmeteredKinds(s->transport().netKinds.value_or("")); };
    ports.sendMode = [s] { return s->sendMode; };
    ports.ownId = [s] { return s->myId; };
    ports.isDevId = [s](const std::string& id) { return s->receive().hooks.isDevId(id); };
    ports.autoChoice = [this](DropKind kind) {
        const auto at = choices_.find(kind);
        return at == choices_.end() ? std::string("always") : at->second;
    };
    ports.loadChoices = [this]() -> QCoro::Task<std::map<DropKind, std::string>> {
        std::map<DropKind, std::string> out{{DropKind::photo, "always"}, {DropKind::video, "wifi"}};
        VeskDb* db = ports.everyday();
        if (!db) co_return out;
        const std::string photo = db->container().key("zenfa.get.photo"), video = db->container().key("zenfa.get.video");
        auto reading = keyStoreReadSome({photo, video});
        const auto stored = co_await std::move(reading);
        for (const auto& [kind, entry] : {std::pair{DropKind::photo, photo}, std::pair{DropKind::video, video}}) {
            const auto at = stored.find(entry);
            if (at != stored.end() && (at->second == "always" || at->second == "wifi" || at->second == "never"))
                out[kind] = at->second;
        }
        co_return out;
    };
    progress_.changed = [s] { s->notifyListeners(); };
    ports.preparing = [this](const std::string& uid, bool preparing) { progress_.preparingSet(uid, preparing); };
    ports.outgoing = [this](const std::string& uid, double share) { progress_.outgoingUpdate(uid, share); };
    ports.incoming = [this](const std::string& chatKey, const std::string& uid, std::int64_t done, std::int64_t total,
                            std::int64_t size) { progress_.incomingUpdate(chatKey, done, total, uid, size); };
    ports.incomingDone = [this](const std::string& chatKey) { progress_.incomingDone(chatKey); };
    ports.backupBusy = [] { return dbBackupBusy() && dbBackupBusy()(); };
    ports.chatChanged = [s](const std::string&) { s->notifyListeners(); };
    ports.applyArrival = [s](std::string sender, wire::UnwrappedMessage message, std::string wire, bool fromBackPair,
                             VeskDb* into) -> QCoro::Task<void> {
        ArrivalOptions options;
        options.fromBackPair = fromBackPair;
        options.into = into;
        auto applying = s->receive().arrivals().applyIncomingPayload(std::move(sender), std::move(message),
                                                                     std::move(wire), options);
        co_await std::move(applying);
    };
    ports.fileNote = [this](DropFetch row, VeskDb* db) -> QCoro::Task<void> {
        const wire::UnwrappedMessage message = wire::unwrapMessage(row.wire);
        auto filing = fileNoteFetched(db, std::move(row), message);
        co_await std::move(filing);
    };
    // No own device marks notes as gone until own devices share notes here.
    ports.noteGone = [](std::string, std::int64_t) -> QCoro::Task<bool> { co_return false; };
    ports.blurOf = [](const std::string&) {};
    ports.withNativeFiles = [](std::vector<std::string> paths,
                               std::function<QCoro::Task<std::string>(std::vector<std::string>)> call) {
        return withNativeFiles(std::move(paths), std::move(call));
    };
}

// ---- offering ----------------------------------------------------------

QCoro::Task<std::pair<std::optional<DropSent>, std::string>> AppStateFiles::sendDrop(std::vector<std::string> members,
                                                                                     std::string path,
                                                                                     std::string uid,
                                                                                     bool progress) {
    using Answer = std::pair<std::optional<DropSent>, std::string>;
    const std::string container = ports.containerId();
    const auto kept = dropDays.find(container);
    const DropDay day = dropDayOf(kept == dropDays.end() ? std::nullopt : std::optional(kept->second),
                                  Clock::current().nowMs());
    std::int64_t length = 0;
    try {
        auto sizing = runOnWorker([path] { return static_cast<std::int64_t>(files().size(path)); });
        length = co_await std::move(sizing);
    } catch (const std::exception&) {
        co_return Answer{std::nullopt, "error: read"};
    }
    if (!dropDayAllows(day, length)) co_return Answer{std::nullopt, "error: limit"};

    const std::string jobKey = "s:" + uid;
    DropTicker ticker(Millis(400), [this, jobKey, uid, progress] {
        if (cancelledMedia.contains(uid)) engine.cancel(jobKey);
        const auto now = engine.progress(jobKey);
        if (!now || !progress) return;
        ports.preparing(uid, now->preparing);
        ports.outgoing(uid, static_cast<double>(now->done) * 0.97 / static_cast<double>(now->total));
    });
    std::string answer;
    try {
        auto offering = ports.withNativeFiles({path}, [this, members, uid](std::vector<std::string> plain) {
            return engine.send(dropSendJob(members, plain.at(0), uid));
        });
        answer = co_await std::move(offering);
    } catch (...) {
        ticker.stop();
        ports.preparing(uid, false);
        throw;
    }
    ticker.stop();
    ports.preparing(uid, false);

    auto sent = dropSentOf(answer);
    if (!sent) co_return Answer{std::nullopt, answer};
    if (sent->sent) {
        // Added to the tally as it stands now, so that offers that ran side
        // by side all count.
        const auto current = dropDays.find(container);
        DropDay after = dropDayOf(current == dropDays.end() ? std::nullopt : std::optional(current->second),
                                  Clock::current().nowMs());
        after.bytes += length;
        after.count += 1;
        dropDays[container] = dropDayText(after);
    }
    if (cancelledMedia.contains(uid)) {
        runDetached(takeDropBack(path, uid));
        co_return Answer{std::nullopt, "error: cancelled"};
    }
    co_return Answer{std::move(*sent), "ok"};
}

QCoro::Task<void> AppStateFiles::takeDropBack(std::string path, std::string uid) {
    if (ports.linkSendsHeld()) co_return;
    try {
        auto taking = ports.withNativeFiles({path}, [this, uid](std::vector<std::string> plain) {
            return engine.takeBack(dropSendJob({"-"}, plain.at(0), uid));
        });
        const std::string answer = co_await std::move(taking);
        if (answer != "ok") note("not taken back", answer);
    } catch (const std::exception& e) {
        note("not taken back", exceptionTypeName(e));
    }
}

QCoro::Task<void> AppStateFiles::takeDropBackOf(std::string uid) {
    if (ports.linkSendsHeld()) co_return;
    try {
        std::optional<RowMap> row;
        for (VeskDb* db : {ports.vault(), ports.everyday()}) {
            if (!db) continue;
            auto reading = db->sentMediaRow(uid);
            row = co_await std::move(reading);
            if (row) break;
        }
        if (!row) co_return;
        if (rowTextOr(*row, "direction") != "out" && rowTextOr(*row, "peer_id") != "_notes_self_") co_return;
        std::string path = rowTextOr(*row, "file_path");
        if (path.empty()) path = rowTextOr(*row, "media_path");
        if (path.empty()) co_return;
        auto sizing = runOnWorker([path] { return static_cast<std::int64_t>(files().size(path)); });
        const std::int64_t length = co_await std::move(sizing);
        if (length <= kSliceBytes || length > kDropFileMost) co_return;
        auto asking = ports.withNativeFiles({path}, [this, uid](std::vector<std::string> plain) {
            return engine.values(dropSendJob({"-"}, plain.at(0), uid));
        });
        const std::string answer = co_await std::move(asking);
        const auto values = parseJsonObject(answer);
        if (!values) co_return;
        runDetached([](AppStateFiles* self, std::string job) -> QCoro::Task<void> {
            try {
                auto taking = self->engine.takeBack(std::move(job));
                const std::string back = co_await std::move(taking);
                if (back != "ok") note("not taken back", back);
            } catch (const std::exception& e) {
                note("not taken back", exceptionTypeName(e));
            }
        }(this, dropTakeBackOf(*values)));
    } catch (const std::exception& e) {
        note("offer not withdrawn", exceptionTypeName(e));
    }
}

// ---- what chats take -----------------------------------------------------

QCoro::Task<VeskDb*> AppStateFiles::dbOfChat(const std::string& peerId) {
    VeskDb* vault = ports.vault();
    if (vault) {
        auto reading = vault->getContact(peerId);
        if (co_await std::move(reading)) co_return vault;
    }
    co_return ports.everyday();
}

QCoro::Task<bool> AppStateFiles::hasCap(std::string peerId, std::string cap) {
    if (ports.isDevId(peerId)) co_return false;
    try {
        auto finding = dbOfChat(peerId);
        VeskDb* db = co_await std::move(finding);
        if (!db) co_return false;
        auto reading = db->getContact(peerId);
        const auto contact = co_await std::move(reading);
        co_return contact && capsOfText(rowText(*contact, "caps")).contains(cap);
    } catch (const std::exception& e) {
        note("capabilities not read", exceptionTypeName(e));
        co_return false;
    }
}

QCoro::Task<bool> AppStateFiles::groupHasCap(std::string groupId, std::string cap) {
    try {
        VeskDb* db = ports.everyday();
        if (VeskDb* vault = ports.vault()) {
            auto reading = vault->getGroupMembers(groupId);
            if (!(co_await std::move(reading)).empty()) db = vault;
        }
        if (!db) co_return false;
        auto listing = db->getGroupMembers(groupId);
        const auto members = co_await std::move(listing);
        const std::string me = ports.ownId();
        bool anyone = false;
        for (const auto& member : members) {
            if (member == me) continue;
            anyone = true;
            auto reading = db->getContact(member);
            const auto contact = co_await std::move(reading);
            if (!contact || !capsOfText(rowText(*contact, "caps")).contains(cap)) co_return false;
        }
        co_return anyone;
    } catch (const std::exception& e) {
        note("group capabilities not read", exceptionTypeName(e));
        co_return false;
    }
}

QCoro::Task<bool> AppStateFiles::dropsFor(std::string peerId) { return hasCap(std::move(peerId), "fb"); }
QCoro::Task<bool> AppStateFiles::dropsForGroup(std::string groupId) { return groupHasCap(std::move(groupId), "fb"); }
QCoro::Task<bool> AppStateFiles::spoilersFor(std::string peerId) { return hasCap(std::move(peerId), "sv"); }
QCoro::Task<bool> AppStateFiles::spoilersForGroup(std::string groupId) {
    return groupHasCap(std::move(groupId), "sv");
}

bool AppStateFiles::dropsRoute() const { return ports.sendMode() == "private" || ports.servicesReady(); }

QCoro::Task<std::int64_t> AppStateFiles::fileLimitFor(std::string peerId) {
    if (!dropsRoute()) co_return kSlicedFileMost;
    auto asking = dropsFor(std::move(peerId));
    co_return (co_await std::move(asking)) ? kDropFileMost : kSlicedFileMost;
}

QCoro::Task<std::int64_t> AppStateFiles::fileLimitForGroup(std::string groupId) {
    if (!dropsRoute()) co_return kSlicedFileMost;
    auto asking = dropsForGroup(std::move(groupId));
    co_return (co_await std::move(asking)) ? kDropFileMost : kSlicedFileMost;
}

}  // namespace zenfa
