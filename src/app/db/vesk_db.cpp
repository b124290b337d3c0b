// Opening, keying and the lifecycle of a container database.
#include "app/db/vesk_db.h"

#include <coroutine>
#include <deque>
#include <map>

#include "app/db/key_store_call.h"
#include "app/db/schema.h"
#include "app/db/upgrade_chain.h"
#include "app/db/upkeep.h"
#include "app/db/writer_turn.h"
#include "app/db/held_key.h"
#include "core/fs/file_system.h"
#include "core/fs/file_work.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/sql/versioned_open.h"
#include "core/util/secure_bytes.h"

namespace zenfa {

DbKeyHooks& dbKeyHooks() {
    static DbKeyHooks hooks;
    return hooks;
}

std::function<bool()>& dbBackupBusy() {
    static std::function<bool()> busy;
    return busy;
}

// One open at a time per database file; later callers wait their turn and
// then find the handle (or the key) that the first one made.
struct VeskDb::OpenGate {
    bool busy = false;
    // A copy of the file is under way: every open waits its turn, so no
    // statement reaches the connection while the file is read.
    bool copying = false;
    std::deque<std::coroutine_handle<>> waiters;

    static std::shared_ptr<OpenGate> of(const std::string& path) {
        static std::map<std::string, std::weak_ptr<OpenGate>> gates;
        auto& slot = gates[path];
        auto gate = slot.lock();
        if (!gate) {
            gate = std::make_shared<OpenGate>();
            slot = gate;
        }
        return gate;
    }

    struct Enter {
        OpenGate* gate;
        bool await_ready() {
            if (gate->busy) return false;
            gate->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiters.push_back(handle); }
        void await_resume() {}
    };

    // Hands the gate to the next waiter (still busy) or frees it.
    void leave(const std::shared_ptr<OpenGate>& self) {
        if (waiters.empty()) {
            busy = false;
            return;
        }
        auto next = waiters.front();
        waiters.pop_front();
        detail::postToMainThread([self, next] { next.resume(); });
    }
};

namespace {

bool isHex64(std::string_view key) {
    if (key.size() != 64) return false;
    for (char c : key)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

VeskDb::VeskDb(const VeskContainer& container, std::string documentsFolder)
    : container_(&container), documents_(std::move(documentsFolder)) {}

std::unique_ptr<VeskDb> VeskDb::withKey(const VeskContainer& container, std::string documentsFolder,
                                        std::string_view rawKey) {
    if (!isHex64(rawKey)) throw DbArgumentError("a raw key is 64 hex characters");
    if (!container.fromVault()) throw DbArgumentError(container.fileName() + " has a key of its own");
    auto db = std::make_unique<VeskDb>(container, std::move(documentsFolder));
    db->rawKey_ = "x'" + std::string(rawKey) + "'";
    return db;
}

VeskDb::~VeskDb() {
    upkeepTimer_.stop();
    handle_.reset();
    wipe(rawKey_);
}

QCoro::Task<DbHandle> VeskDb::open() {
    if (retired_) throw DbStateError(fileName() + " was replaced");
    if (handle_ && WriterTurn::blocks(*handle_)) {
        // A holder keeps a transaction open on the connection and is away.
        auto waiting = WriterTurn::wait(*handle_);
        co_await std::move(waiting);
        if (retired_) throw DbStateError(fileName() + " was replaced");
    }
    auto gate = OpenGate::of(dbPath());
    // QCoro 0.8 moves from any lvalue given to co_return: hand out copies.
    if (handle_ && !gate->copying) co_return DbHandle(handle_);
    co_await OpenGate::Enter{gate.get()};
    struct Leave {
        std::shared_ptr<OpenGate> gate;
        ~Leave() { gate->leave(gate); }
    } leave{gate};
    // Tasks are made before they are awaited: g++ 12 may destroy the
    // temporaries of a co_await expression twice.
    auto opening = openUnderGate();
    co_return co_await std::move(opening);
}

QCoro::Task<DbHandle> VeskDb::openUnderGate() {
    if (retired_) throw DbStateError(fileName() + " was replaced");
    if (handle_) co_return DbHandle(handle_);  // an earlier open finished while this one waited

    const std::string path = dbPath();
    auto resolving = passphrase();
    std::string key = co_await std::move(resolving);
    struct WipeKey {
        std::string& key;
        ~WipeKey() { wipe(key); }
    } wipeKey{key};

    if (!announced_) {
        announced_ = true;
        if (dbKeyHooks().opened) dbKeyHooks().opened(container_->id(), container_->folderSuffix(), key);
    }
    if (retired_) {
        // Retired while the key was read: the announcement is taken back.
        close();
        throw DbStateError(fileName() + " was replaced");
    }

    std::vector<std::string> oldFiles;
    UpgradeContext context{folderOf(path), container_->folderSuffix()};
    sql::VersionSteps steps;
    steps.version = kSchemaVersion;
    steps.configure = eraseFreedPages;
    steps.create = makeSchema;
    steps.upgrade = [&](sql::Connection& db, int stored) { oldFiles = upgradeChain(db, stored, context); };
    DbHandle handle = sql::openVersioned(path, key, steps);
    handle_ = handle;

    bool backupBusy = dbBackupBusy() && dbBackupBusy()();
    // A file that cannot be shredded is skipped (and noted).
    if (!backupBusy) shredOnWorker(std::move(oldFiles), "upgrade");

    runOpenTimeMakers(*handle, *container_, documents_);

    if (retired_) {
        close();
        throw DbStateError(fileName() + " was replaced");
    }
    scheduleUpkeep(handle);
    co_return handle;
}

QCoro::Task<std::string> VeskDb::passphrase() {
    if (!rawKey_.empty()) co_return std::string(rawKey_);
    const auto& entry = container_->keyName();
    if (!entry) throw DbStateError(fileName() + " has no key here");
    auto reading = keyStoreRead(*entry);
    std::optional<std::string> stored = co_await std::move(reading);
    if (stored && !stored->empty()) co_return std::move(*stored);
    if (stored) wipe(*stored);
    const std::string path = dbPath();
    // A key lost while its file remains is never replaced by a new one.
    if (files().exists(path)) throw DbStateError(fileName() + " has no key here");
    std::string key = container_->newKey();
    try {
        auto writing = keyStoreWrite(*entry, key);
        co_await std::move(writing);
    } catch (...) {
        wipe(key);
        throw;
    }
    co_return key;
}

void VeskDb::scheduleUpkeep(const DbHandle& handle) {
    std::weak_ptr<sql::Connection> opened = handle;
    upkeepTimer_.start(Millis(30'000), false, [this, opened] {
        auto conn = opened.lock();
        if (retired_ || !conn || conn != handle_) return;
        runUpkeep(*conn);
    });
}

void VeskDb::close() {
    if (announced_ && dbKeyHooks().closed) dbKeyHooks().closed(container_->id());
    announced_ = false;
    DbHandle handle = std::move(handle_);
    handle_.reset();
    wipe(rawKey_);
    rawKey_.clear();
    runCloseResets();
    handle.reset();  // closes the connection unless a row operation still holds it
}

void VeskDb::retire() {
    retired_ = true;
    close();
}

void VeskDb::keyFolders() {
    if (rawKey_.empty()) throw DbStateError(fileName() + " has no key here");
    if (announced_) return;
    announced_ = true;
    if (dbKeyHooks().opened) dbKeyHooks().opened(container_->id(), container_->folderSuffix(), rawKey_);
}

void VeskDb::attachTo(sql::Connection& other) {
    if (rawKey_.empty()) throw DbStateError(fileName() + " has no key here");
    other.attach(dbPath(), "v", rawKey_);
}

QCoro::Task<void> VeskDb::copyTo(std::string path) {
    auto opening = open();
    DbHandle handle = co_await std::move(opening);
    auto folding = checkpoint();
    co_await std::move(folding);
    // The open gate keeps every other statement of the program off the
    // connection while a worker copies the file, and the transaction's shared
    // lock keeps the file as it is.
    auto gate = OpenGate::of(dbPath());
    co_await OpenGate::Enter{gate.get()};
    struct Leave {
        std::shared_ptr<OpenGate> gate;
        ~Leave() {
            gate->copying = false;
            gate->leave(gate);
        }
    } leave{gate};
    gate->copying = true;
    sql::Transaction tx = handle->begin(sql::TxKind::Deferred);
    handle->scalar("SELECT COUNT(*) FROM sqlite_master");
    auto copying = copyPlainOnWorker(dbPath(), std::move(path));
    co_await std::move(copying);
    tx.commit();
}

QCoro::Task<std::string> VeskDb::copyWithKey(std::string path) {
    if (rawKey_.empty()) throw DbStateError(fileName() + " has no key here");
    std::string key = rawKey_.substr(2, 64);
    auto copying = copyTo(std::move(path));
    co_await std::move(copying);
    co_return key;
}

QCoro::Task<void> VeskDb::checkpoint() {
    for (int attempt = 1;; ++attempt) {
        DbHandle handle = handle_;
        if (!handle) co_return;
        auto row = handle->queryOne("PRAGMA wal_checkpoint(TRUNCATE)");
        if (!row || !row->has("busy") || row->integer("busy") != 1) co_return;
        if (attempt == 5) throw DbStateError("the log stayed busy");
        auto waiting = sleepFor(Millis(200));
        co_await std::move(waiting);
    }
}

QCoro::Task<std::optional<std::string>> everydayKeyOf(VeskDb& everyday, std::string address) {
    try {
        auto opening = everyday.open();
        DbHandle db = co_await std::move(opening);
        co_return peerIdentityHex(*db, address);
    } catch (const std::exception& e) {
        trace("held key: everyday not read (" + exceptionTypeName(e) + ")");
    }
    co_return std::string("unread");
}

VeskDb*& liveVeskDb() {
    static VeskDb* live = nullptr;
    return live;
}

QCoro::Task<KeySource> everydayKeySource() {
    DbHandle db;
    std::string failure = "DbStateError";
    if (VeskDb* live = liveVeskDb()) {
        try {
            auto opening = live->open();
            db = co_await std::move(opening);
        } catch (const std::exception& e) {
            failure = exceptionTypeName(e);
        }
    }
    KeySource source = [db, failure](const std::string& address) -> std::optional<std::string> {
        if (db) {
            try {
                return peerIdentityHex(*db, address);
            } catch (const std::exception& e) {
                trace("held key: everyday not read (" + exceptionTypeName(e) + ")");
                return std::string("unread");
            }
        }
        trace("held key: everyday not read (" + failure + ")");
        return std::string("unread");
    };
    co_return source;
}

}  // namespace zenfa
