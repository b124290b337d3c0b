// Vault work of the application state.
#include "app/vault/app_state_vault.h"

#include <algorithm>

#include "app/db/key_store_call.h"
#include "app/lock/wipe.h"
#include "core/fs/file_system.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa::vault {

namespace {

constexpr std::int64_t kDeviceLineKeepMs = 1'296'000'000;  // 15 days

std::string keyOfChat(const ChatRef& chat) { return chat.group ? "group:" + chat.id : chat.id; }

// Places files between two containers' folders: each name and its ".blur"
// companion; a name either container cannot map, or a missing source, is
// passed over; an existing target keeps its file and the source is shredded.
void placeWith(Files& fs, const std::vector<std::string>& names, const VeskContainer& from, const VeskContainer& to,
               const std::string& documents) {
    for (const auto& base : names) {
        for (const std::string& name : {base, base + ".blur"}) {
            auto source = chatFilePath(name, from, documents);
            auto target = chatFilePath(name, to, documents);
            if (!source || !target || !fs.exists(*source)) continue;
            if (fs.exists(*target)) {
                fs.shred(*source);
                continue;
            }
            const auto slash = target->find_last_of("/\\");
            if (slash != std::string::npos) fs.makeFolders(target->substr(0, slash));
            try {
                fs.rename(*source, *target);
            } catch (const FileError&) {
                fs.write(*target, fs.read(*source));
                fs.shred(*source);
            }
        }
    }
}

}  // namespace

void JobChain::leave() {
    if (waiters_.empty()) {
        busy_ = false;
        return;
    }
    // The next job takes the chain over while it stays busy, so no later
    // caller can slip in ahead of it; it is resumed from the event loop so
    // that a long chain never deepens the stack.
    auto next = waiters_.front();
    waiters_.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

struct AppStateVault::MoveSignal {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    void complete() {
        done = true;
        for (auto h : std::exchange(waiters, {})) h.resume();
    }
    struct Wait {
        std::shared_ptr<MoveSignal> signal;
        bool await_ready() const noexcept { return signal->done; }
        void await_suspend(std::coroutine_handle<> h) { signal->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

AppStateVault::AppStateVault(VaultRouter& router, VaultWorkHooks hooks, const LiveVaultHost& host)
    : router_(router), hooks_(std::move(hooks)), host_(host) {}

AppStateVault::~AppStateVault() {
    if (madeVault_) madeVault_->close();
}

void AppStateVault::step(std::string_view name) {
    if (stepWatch) stepWatch(name);
}

// ---------------------------------------------------------------- work order

QCoro::Task<void> AppStateVault::withVaultStill(std::function<QCoro::Task<void>()> job, bool fromVaultWork) {
    if (fromVaultWork) throw VaultStateError("a history copy cannot start inside vault work");
    auto running = movingChats<void>(std::move(job));
    co_await std::move(running);
}

std::shared_ptr<void> AppStateVault::useChat(const std::string& chat) {
    ++chatsInUse_[chat];
    return std::shared_ptr<void>(nullptr, [this, chat](void*) {
        auto it = chatsInUse_.find(chat);
        if (it == chatsInUse_.end()) return;
        if (it->second <= 1) chatsInUse_.erase(it);
        else --it->second;
    });
}

QCoro::Task<void> AppStateVault::keepOwn(std::string chat, std::function<QCoro::Task<void>()> job) {
    if (currentMove_) {
        auto waiting = afterMove(chat, std::nullopt);
        co_await std::move(waiting);
    }
    auto use = useChat(chat);
    auto running = job();
    co_await std::move(running);
}

QCoro::Task<void> AppStateVault::afterMove(std::string peer, std::optional<std::string> group) {
    for (;;) {
        if (!currentMove_) co_return;
        const bool groupMoves = group && !group->empty() && movingIds_.count(*group);
        if (!movingIds_.count(peer) && !groupMoves) co_return;
        ++moveWaiters_;
        struct Less {
            int& n;
            ~Less() { --n; }
        } less{moveWaiters_};
        // A named awaiter: g++ 12 may destroy a co_await temporary twice.
        MoveSignal::Wait wait{currentMove_};
        co_await wait;
    }
}

// ---------------------------------------------------------------- what is at hand

const VeskContainer& AppStateVault::ownVault() const {
    return hooks_.quiet && hooks_.quiet() ? VeskContainer::decoyVault : VeskContainer::everydayVault;
}

VeskDb& AppStateVault::vaultAtHand() {
    if (hooks_.sessionVault)
        if (VeskDb* open = hooks_.sessionVault()) return *open;
    if (madeVault_) return *madeVault_;
    throw VaultStateError("no vault at hand");
}

VeskDb& AppStateVault::primaryOf(VeskDb& vault) {
    if (everyday(vault)) {
        VeskDb* live = hooks_.liveDb ? hooks_.liveDb() : nullptr;
        if (!live) throw VaultStateError("no live database");
        return *live;
    }
    VeskDb* decoy = hooks_.decoyDb ? hooks_.decoyDb() : nullptr;
    if (!decoy) throw VaultStateError("no decoy here");
    return *decoy;
}

bool AppStateVault::knows(const ChatRef& chat) const {
    return chat.group ? router_.knowsGroup(chat.id) : router_.knowsPeer(chat.id);
}

std::vector<ChatRef> AppStateVault::refsOf(const std::vector<std::string>& peers, const std::vector<std::string>& groups) {
    std::vector<ChatRef> out;
    std::set<std::string> seenPeers, seenGroups;
    for (const auto& p : peers)
        if (seenPeers.insert(p).second) out.push_back({p, false});
    for (const auto& g : groups)
        if (seenGroups.insert(g).second) out.push_back({g, true});
    return out;
}

// ---------------------------------------------------------------- lifecycle

QCoro::Task<bool> AppStateVault::createVault(std::string pin) {
    auto running = serial<bool>([this, pin]() -> QCoro::Task<bool> {
        if (hooks_.linkedDevice && hooks_.linkedDevice()) throw VaultStateError("no vault on a linked device");
        if (hooks_.sessionVault && hooks_.sessionVault()) throw VaultStateError("no vault setup from here");
        if (!host_.lockOn()) throw VaultStateError("no app lock");
        const VeskContainer& own = ownVault();
        auto destroying = destroy(own);
        co_await std::move(destroying);
        std::string key = newVaultKey();
        bool made = false;
        std::exception_ptr error;
        try {
            auto making = host_.makeVault(own, key);
            std::string pub = co_await std::move(making);
            if (own == VeskContainer::everydayVault) {
                auto starting = router_.start(pub);
                co_await std::move(starting);
            }
            auto putting = host_.putEntry(own, pin, key);
            made = co_await std::move(putting);
        } catch (...) {
            error = std::current_exception();
        }
        if (made) {
            madeVault_ = VeskDb::withKey(own, host_.documents(), key);
            madeVault_->keyFolders();
        }
        std::fill(key.begin(), key.end(), '\0');
        if (!made) {
            auto undoing = unmake(own);
            co_await std::move(undoing);
        }
        if (error) std::rethrow_exception(error);
        co_return made;
    });
    co_return co_await std::move(running);
}

QCoro::Task<void> AppStateVault::unmake(const VeskContainer& container) {
    try {
        if (container == VeskContainer::everydayVault) {
            auto retiring = router_.retire();
            co_await std::move(retiring);
        }
        auto wiping = container.wipeFiles();
        co_await std::move(wiping);
        auto refilling = refillContainerPlaceholders();
        co_await std::move(refilling);
    } catch (const std::exception& e) {
        // The next vault setup destroys whatever is left.
        traceFailure("vault", "setup leftovers not wiped", e);
    }
}

void AppStateVault::dropMade() {
    auto made = std::move(madeVault_);
    if (made) made->close();
}

QCoro::Task<void> AppStateVault::vaultSetupDone() {
    auto running = serial<void>([this]() -> QCoro::Task<void> {
        dropMade();
        co_return;
    });
    co_await std::move(running);
}

QCoro::Task<void> AppStateVault::destroyVault() {
    auto running = movingChats<void>([this]() -> QCoro::Task<void> {
        auto destroying = destroy(ownVault());
        co_await std::move(destroying);
        auto refilling = refillContainerPlaceholders();
        co_await std::move(refilling);
    });
    co_await std::move(running);
}

QCoro::Task<void> AppStateVault::destroy(const VeskContainer& container) {
    if (hooks_.sessionVault && hooks_.sessionVault()) throw VaultStateError("the vault is open");
    auto clearing = host_.clearEntry(container);
    co_await std::move(clearing);
    dropMade();
    if (container == VeskContainer::everydayVault) {
        auto repairing = repairMoves(nullptr);
        co_await std::move(repairing);
        auto forgetting = router_.forget();
        co_await std::move(forgetting);
        auto dropping = forgetPeers(router_.ids());
        co_await std::move(dropping);
    }
    auto wiping = container.wipeFiles();
    co_await std::move(wiping);
}

QCoro::Task<void> AppStateVault::forgetPeers(std::set<std::string> ids) {
    if (ids.empty()) co_return;
    if (hooks_.forgetPeers) {
        auto forgetting = hooks_.forgetPeers(ids);
        co_await std::move(forgetting);
    }
    // The key cache maps relay keys to peer ids; no peer of the vault may
    // stay named there.
    try {
        auto reading = keyStoreRead("xpub_cache");
        auto text = co_await std::move(reading);
        if (!text || text->empty()) co_return;
        auto cache = parseJsonObject(*text);
        if (!cache) co_return;
        bool removed = false;
        for (auto it = cache->begin(); it != cache->end();) {
            if (it->is_string() && ids.count(it->get<std::string>())) {
                it = cache->erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        if (removed) {
            auto writing = keyStoreWrite("xpub_cache", dumpJson(*cache));
            co_await std::move(writing);
        }
    } catch (const std::exception& e) {
        traceFailure("vault", "key cache not tidied", e);
    }
}

QCoro::Task<void> AppStateVault::recard(SqlChatMover& mover) {
    auto recarding = router_.recard(mover.vaultCards());
    co_await std::move(recarding);
}

QCoro::Task<void> AppStateVault::refreshHiddenCards() {
    auto running = serial<void>([this]() -> QCoro::Task<void> {
        VeskDb* vault = hooks_.sessionVault ? hooks_.sessionVault() : nullptr;
        if (!vault || !everyday(*vault)) co_return;
        auto mover = host_.mover(primaryOf(*vault), vault);
        auto attaching = mover->attach();
        co_await std::move(attaching);
        std::exception_ptr error;
        try {
            // A move cut short is settled first, so a half-copied chat is
            // never carded as hidden while the live database still holds it.
            auto settling = settle(*mover, *vault);
            co_await std::move(settling);
            auto recarding = recard(*mover);
            co_await std::move(recarding);
        } catch (...) {
            error = std::current_exception();
        }
        mover->detach();
        if (error) std::rethrow_exception(error);
    });
    co_await std::move(running);
}

// ---------------------------------------------------------------- moves

QCoro::Task<int> AppStateVault::move(VeskDb& vault, std::vector<ChatRef> refs, Body body, bool out) {
    VeskDb& primary = primaryOf(vault);
    auto mover = host_.mover(primary, &vault);
    auto attaching = mover->attach();
    co_await std::move(attaching);
    auto signal = std::make_shared<MoveSignal>();
    currentMove_ = signal;

    int result = 0;
    std::exception_ptr error;
    try {
        for (const auto& ref : refs) {
            movingIds_.insert(ref.id);
            if (ref.group)
                for (const auto& person : mover->peopleIn(ref, out)) movingIds_.insert(person);
        }
        const auto busy = [this] {
            if (sealedDraining_) return true;
            for (const auto& [chat, n] : chatsInUse_)
                if (movingIds_.count(chat)) return true;
            return false;
        };
        while (busy()) co_await sleepFor(Millis(10));
        auto settling = settle(*mover, vault);
        co_await std::move(settling);
        auto running = body(*mover);
        result = co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Finish or undo what the cut left, then pass the first error on.
        bool repaired = true;
        if (everyday(vault)) {
            try {
                auto loading = router_.load();
                co_await std::move(loading);
                auto repairing = repairMoves(mover.get());
                co_await std::move(repairing);
            } catch (const std::exception& e) {
                traceFailure("vault", "moves not repaired", e);
                repaired = false;
            }
        }
        if (repaired) {
            try {
                auto settling = settle(*mover, vault);
                co_await std::move(settling);
            } catch (const std::exception& e) {
                traceFailure("vault", "moves not settled", e);
            }
        }
    }
    try {
        mover->detach();
    } catch (const std::exception& e) {
        traceFailure("vault", "mover not detached", e);
    }
    if (hooks_.sessionVault && hooks_.sessionVault() == &vault && hooks_.rebuildSession) {
        try {
            auto rebuilding = hooks_.rebuildSession(primary, vault);
            co_await std::move(rebuilding);
        } catch (const std::exception& e) {
            traceFailure("vault", "data view not rebuilt", e);
        }
    }
    movingIds_.clear();
    currentMove_.reset();
    signal->complete();
    if (error) std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<int> AppStateVault::moveChats(std::vector<std::string> groups, std::vector<std::string> peers,
                                          bool out) {
    auto running = movingChats<int>([this, groups, peers, out]() -> QCoro::Task<int> {
        VeskDb& vault = vaultAtHand();
        auto refs = refsOf(peers, groups);
        if (refs.empty()) co_return 0;
        auto moving = move(
            vault, refs,
            [this, &vault, refs, out](SqlChatMover& mover) -> QCoro::Task<int> {
                auto body = out ? unhide(mover, vault, refs) : hide(mover, vault, refs);
                co_return co_await std::move(body);
            },
            out);
        co_return co_await std::move(moving);
    });
    co_return co_await std::move(running);
}

QCoro::Task<int> AppStateVault::hideChats(std::vector<std::string> groups, std::vector<std::string> peers) {
    return moveChats(std::move(groups), std::move(peers), false);
}

QCoro::Task<int> AppStateVault::hide(SqlChatMover& mover, VeskDb& vault, std::vector<ChatRef> refs) {
    const bool everydayVault = everyday(vault);
    MoveMarks marks = mover.marks();
    std::vector<ChatRef> moved;
    for (const auto& ref : refs) {
        if (ref.id.rfind("dev:", 0) == 0) continue;
        if (!mover.hideable(ref)) continue;
        if (hooks_.beforeChat) {
            auto telling = hooks_.beforeChat(ref, true);
            co_await std::move(telling);
        }
        const MoveMarks marked = marks.with(ref, true);
        mover.copyIn(ref, marked);
        marks = marked;
        step("copied in");
        if (everydayVault) {
            auto files = mover.commitIn(ref, Clock::current().nowMs());
            step("committed in");
            auto loading = router_.load();
            co_await std::move(loading);
            auto placing = placeFiles(files, mover.primaryContainer(), mover.vaultContainer());
            co_await std::move(placing);
            step("files in");
            auto flagging = router_.flag(ref.id);
            co_await std::move(flagging);
        } else {
            auto files = mover.files(ref, "v");
            mover.dropLive(ref);
            step("committed in");
            auto placing = placeFiles(files, mover.primaryContainer(), mover.vaultContainer());
            co_await std::move(placing);
            step("files in");
        }
        marks = marks.without(ref);
        mover.storeMarks(marks);
        if (hooks_.afterChat) {
            auto telling = hooks_.afterChat(ref, true);
            co_await std::move(telling);
        }
        moved.push_back(ref);
    }
    if (everydayVault) {
        auto recarding = recard(mover);
        co_await std::move(recarding);
    }
    if (everydayVault) {
        auto forgetting = forgetPeers(router_.ids());
        co_await std::move(forgetting);
        if (!moved.empty()) {
            std::vector<std::string> keys;
            for (const auto& ref : moved) keys.push_back(keyOfChat(ref));
            host_.clearShade(keys);
        }
    }
    if (hooks_.afterMove) {
        auto telling = hooks_.afterMove(moved, true, {});
        co_await std::move(telling);
    }
    co_return static_cast<int>(moved.size());
}

QCoro::Task<int> AppStateVault::unhideChats(std::vector<std::string> groups, std::vector<std::string> peers) {
    return moveChats(std::move(groups), std::move(peers), true);
}

QCoro::Task<int> AppStateVault::unhide(SqlChatMover& mover, VeskDb& vault, std::vector<ChatRef> refs) {
    const bool everydayVault = everyday(vault);
    std::map<std::string, std::string> heard = router_.listenFor();
    MoveMarks marks = mover.marks();
    std::vector<ChatRef> moved;
    for (const auto& ref : refs) {
        if (everydayVault && !knows(ref)) continue;
        if (!mover.held(ref)) continue;
        if (hooks_.beforeChat) {
            auto telling = hooks_.beforeChat(ref, false);
            co_await std::move(telling);
        }
        marks = marks.with(ref, false);
        mover.storeMarks(marks);
        step("marked out");
        auto files = mover.files(ref, "v");
        if (everydayVault) {
            auto flagging = router_.flag(ref.id, std::string("bk"), files);
            co_await std::move(flagging);
        }
        step("flagged out");
        auto placing = placeFiles(files, mover.vaultContainer(), mover.primaryContainer());
        co_await std::move(placing);
        step("files out");
        mover.commitOut(ref);
        step("committed out");
        if (everydayVault) {
            auto loading = router_.load();
            co_await std::move(loading);
        }
        marks = marks.without(ref);
        mover.dropVault(ref, marks);
        if (hooks_.afterChat) {
            auto telling = hooks_.afterChat(ref, false);
            co_await std::move(telling);
        }
        moved.push_back(ref);
    }
    if (everydayVault) {
        auto recarding = recard(mover);
        co_await std::move(recarding);
    }
    if (hooks_.afterMove) {
        std::set<std::string> unheard;
        const auto now = router_.listenFor();
        for (const auto& [key, chat] : heard)
            if (!now.count(key)) unheard.insert(key);
        auto telling = hooks_.afterMove(moved, false, unheard);
        co_await std::move(telling);
    }
    co_return static_cast<int>(moved.size());
}

QCoro::Task<void> AppStateVault::placeFiles(std::vector<std::string> names, const VeskContainer& from,
                                            const VeskContainer& to) {
    if (names.empty()) co_return;
    const std::string documents = host_.documents();
    auto placing = runOnWorker([names, &from, &to, documents] {
        auto fs = files();
        placeWith(fs, names, from, to, documents);
        return true;
    });
    co_await std::move(placing);
}

QCoro::Task<void> AppStateVault::settle(SqlChatMover& mover, VeskDb& vault) {
    const bool everydayVault = everyday(vault);
    if (everydayVault) {
        auto loading = router_.load();
        co_await std::move(loading);
    }
    MoveMarks marks = mover.marks();
    if (marks.isEmpty()) co_return;
    std::vector<ChatRef> order(marks.in.begin(), marks.in.end());
    order.insert(order.end(), marks.out.begin(), marks.out.end());
    for (const auto& ref : order) {
        marks = marks.without(ref);
        const bool inVault = everydayVault ? knows(ref) : !mover.holds(ref);
        if (inVault) {
            if (!everydayVault) {
                auto placing = placeFiles(mover.files(ref, "v"), mover.primaryContainer(), mover.vaultContainer());
                co_await std::move(placing);
            }
            mover.storeMarks(marks);
        } else {
            auto placing = placeFiles(mover.files(ref, "v"), mover.vaultContainer(), mover.primaryContainer());
            co_await std::move(placing);
            mover.dropVault(ref, marks);
        }
    }
}

QCoro::Task<void> AppStateVault::repairMoves(SqlChatMover* given) {
    if (router_.pending().empty()) co_return;
    std::unique_ptr<SqlChatMover> own;
    SqlChatMover* mover = given;
    if (!mover) {
        VeskDb* live = hooks_.liveDb ? hooks_.liveDb() : nullptr;
        if (!live) co_return;
        own = host_.mover(*live, nullptr);
        auto attaching = own->attach();
        co_await std::move(attaching);
        mover = own.get();
    }
    std::exception_ptr error;
    try {
        const std::vector<PendingMove> pending = router_.pending();
        for (const auto& move : pending) {
            const ChatRef ref{move.chatId, move.isGroup};
            // An "mv" finishes its hide; a "bk" puts its files back and the chat stays hidden.
            if (move.hiding) mover->dropLive(ref);
            auto placing = placeFiles(move.files, mover->primaryContainer(), VeskContainer::everydayVault);
            co_await std::move(placing);
            auto flagging = router_.flag(move.chatId);
            co_await std::move(flagging);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (own) own->detach();
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> AppStateVault::repairVaultMoves() {
    auto running = serial<void>([this]() -> QCoro::Task<void> {
        auto repairing = repairMoves(nullptr);
        co_await std::move(repairing);
    });
    co_await std::move(running);
}

QCoro::Task<void> AppStateVault::settleVault(VeskDb* vault) {
    auto running = serial<void>([this, vault]() -> QCoro::Task<void> {
        if (!vault) co_return;
        if (everyday(*vault)) {
            try {
                auto repairing = repairMoves(nullptr);
                co_await std::move(repairing);
            } catch (const std::exception& e) {
                traceFailure("vault", "moves not repaired", e);
            }
        }
        auto mover = host_.mover(primaryOf(*vault), vault);
        auto attaching = mover->attach();
        co_await std::move(attaching);
        std::exception_ptr error;
        try {
            auto settling = settle(*mover, *vault);
            co_await std::move(settling);
        } catch (...) {
            error = std::current_exception();
        }
        mover->detach();
        if (error) std::rethrow_exception(error);
    });
    co_await std::move(running);
}

QCoro::Task<void> AppStateVault::removeVault() {
    auto running = movingChats<void>([this]() -> QCoro::Task<void> {
        VeskDb& vault = vaultAtHand();
        const bool everydayVault = everyday(vault);
        VeskDb& primary = primaryOf(vault);
        std::vector<ChatRef> chats;
        {
            auto mover = host_.mover(primary, &vault);
            auto attaching = mover->attach();
            co_await std::move(attaching);
            std::exception_ptr error;
            try {
                if (everydayVault) {
                    auto recarding = recard(*mover);
                    co_await std::move(recarding);
                    for (const auto& [id, group] : router_.hiddenChats()) chats.push_back({id, group});
                } else {
                    for (const auto& [id, entry] : mover->vaultCards()) chats.push_back({id, entry.first == "group"});
                }
            } catch (...) {
                error = std::current_exception();
            }
            mover->detach();
            if (error) std::rethrow_exception(error);
        }
        auto moving = move(
            vault, chats,
            [this, &vault, chats](SqlChatMover& mover) -> QCoro::Task<int> {
                auto unhiding = unhide(mover, vault, chats);
                co_return co_await std::move(unhiding);
            },
            true);
        co_await std::move(moving);
        if (everydayVault) {
            std::vector<std::string> left;
            for (const auto& [id, group] : router_.hiddenChats()) left.push_back(id);
            auto unlisting = router_.unlist(left);
            co_await std::move(unlisting);
        }
        if (hooks_.takeBlocks) {
            auto taking = hooks_.takeBlocks(vault, primary);
            co_await std::move(taking);
        }
        auto clearing = host_.clearEntry(vault.container());
        co_await std::move(clearing);
        if (everydayVault) {
            auto retiring = router_.retire();
            co_await std::move(retiring);
        }
        const VeskContainer& container = vault.container();
        if (hooks_.sessionVault && hooks_.sessionVault() == &vault && hooks_.dropSessionVault) {
            auto dropping = hooks_.dropSessionVault(primary);
            co_await std::move(dropping);
        }
        if (madeVault_.get() == &vault) dropMade();
        else vault.close();
        auto wiping = container.wipeFiles();
        co_await std::move(wiping);
        auto refilling = refillContainerPlaceholders();
        co_await std::move(refilling);
        if (hooks_.refreshLists) hooks_.refreshLists();
    });
    co_await std::move(running);
}

// ---------------------------------------------------------------- the sealed inbox

QCoro::Task<void> AppStateVault::sealArrival(std::string sender, wire::UnwrappedMessage m, std::string wire,
                                             bool fromBackPair, bool fromDevice,
                                             std::optional<std::pair<std::int64_t, std::int64_t>> reached,
                                             std::optional<std::int64_t> wrappedAt) {
    if (router_.blocks(sender)) {
        sealedAt_ = Clock::current().nowMs();
        const bool plain = !m.deliveredUid && !m.groupControl && !m.intro && !m.need && !m.pin && !m.vote &&
                           !m.pollClose && !m.reaction && !m.edit && !m.unsend;
        if (!plain) co_return;
        const std::optional<std::string> uid = m.msgUid ? m.msgUid : m.mediaId;
        if (!uid) co_return;
        auto asking = router_.sealedHas(*uid, -1);
        if (co_await std::move(asking)) co_return;
        Unsealed note;
        note.from = sender;
        note.at = sealedAt_;
        note.blockedUid = uid;
        auto sealing = router_.seal(note, uid, std::nullopt);
        co_await std::move(sealing);
        co_return;
    }
    sealedAt_ = Clock::current().nowMs();
    const std::optional<std::string> uid = m.msgUid;
    const bool sliced = m.mediaId && m.chunkTotal && *m.chunkTotal > 1;
    const std::optional<std::int64_t> part = sliced ? std::optional<std::int64_t>(m.chunkIndex.value_or(0)) : std::nullopt;
    const bool previewOnly = m.preview && m.text.empty() && !m.imageB64 && !m.fileB64 && !m.drop;
    const bool ownSender = hooks_.ownId && hooks_.ownId() == sender;
    const bool wordsOnly = hooks_.deviceWordsOnly && hooks_.deviceWordsOnly(wire);
    const bool receiptDue = !m.groupId && uid && !ownSender && !m.deliveredUid && !m.reaction && !m.edit &&
                            !previewOnly && !wordsOnly;
    bool fresh = !uid;
    if (uid) {
        auto asking = router_.sealedHas(*uid, part);
        fresh = !co_await std::move(asking);
    }
    if (fresh) {
        Unsealed record;
        record.from = sender;
        record.wire = wire;
        record.fromBackPair = fromBackPair;
        record.at = sealedAt_;
        record.wrappedAt = wrappedAt;
        record.reached = reached;
        record.fromDevice = fromDevice;
        const bool keep = m.groupControl && m.groupControl->type == "end";
        auto sealing = router_.seal(record, uid, part, keep);
        if (!co_await std::move(sealing)) co_return;
        if (m.drop && hooks_.holdDrop) {
            auto holding = hooks_.holdDrop(sender, m);
            co_await std::move(holding);
        }
        if (!receiptDue) co_return;
    } else if (!receiptDue || (part && *part != 0)) {
        co_return;
    }
    if (sliced) {
        auto counting = router_.sealedParts(*uid);
        if (co_await std::move(counting) < *m.chunkTotal) co_return;
    }
    if (hooks_.sendReceipt) {
        auto sending = hooks_.sendReceipt(sender, *uid);
        co_await std::move(sending);
    }
}

QCoro::Task<void> AppStateVault::unseal() {
    VeskDb* vault = hooks_.sessionVault ? hooks_.sessionVault() : nullptr;
    if (!vault || !everyday(*vault)) {
        if (unsealKey_) std::fill(unsealKey_->begin(), unsealKey_->end(), '\0');
        unsealKey_.reset();
        unsealDb_ = nullptr;
        sealedDrainDb_ = nullptr;
        co_return;
    }
    if (!router_.sealedWaiting() || sealedDraining_ || currentMove_) co_return;
    try {
        if (unsealDb_ != vault) {
            auto store = storeOver(*vault);
            auto reading = sealKeyIn(*store);
            unsealKey_ = co_await std::move(reading);
            unsealDb_ = vault;
        }
        if (!unsealKey_) co_return;
        auto draining = drainSealed(vault, *unsealKey_);
        co_await std::move(draining);
    } catch (const std::exception& e) {
        traceFailure("vault", "sealed inbox not drained", e);
    }
}

QCoro::Task<void> AppStateVault::drainSealed(VeskDb* vault, std::string key) {
    if (sealedDraining_ || !vault) co_return;
    sealedDraining_ = true;
    struct Done {
        bool& draining;
        ~Done() { draining = false; }
    } done{sealedDraining_};
    if (vault != sealedDrainDb_) {
        sealedDrainDb_ = vault;
        sealedCount_ = 0;
    }
    const auto stillOpen = [this, vault] {
        return hooks_.sessionVault && hooks_.sessionVault() == vault && !currentMove_;
    };
    while (!wipeBegun()) {
        if (!stillOpen()) co_return;
        auto reading = router_.openOldest(key, sealedCount_);
        auto batch = co_await std::move(reading);
        if (batch.empty()) co_return;
        for (auto& [id, entry] : batch) {
            if (!stillOpen()) co_return;
            sealedCount_ = std::max(sealedCount_, id);
            bool keep = false;
            if (entry && hooks_.applySealed) {
                try {
                    auto applying = hooks_.applySealed(*vault, *entry);
                    keep = co_await std::move(applying) == Applied::keep;
                } catch (const std::exception& e) {
                    if (!stillOpen()) co_return;  // the row stays for the next opening
                    traceFailure("vault", "sealed entry not applied", e);
                    // A device line that fails stays while it is young.
                    keep = entry->deviceTag && Clock::current().nowMs() - entry->at < kDeviceLineKeepMs;
                }
            }
            if (!keep) {
                auto deleting = router_.store().inboxDelete(id);
                co_await std::move(deleting);
            }
        }
        if (hooks_.refreshLists) hooks_.refreshLists();
        co_await sleepFor(Millis(60));
    }
}

}  // namespace zenfa::vault
