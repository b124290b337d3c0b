// The application state's share of hidden-chat vault work: the two job
// chains, keeping moves apart from other work on the same chats, making and
// destroying a vault, moving chats in and out and settling moves that were
// cut short, and the sealed inbox (sealing arrivals, draining them).
//
// What lies outside the vault (the data view, drafts, device lines, lists,
// listening, own devices, receipts and the filing of arrivals) is reached
// through `VaultWorkHooks`, which the application state fills.
#pragma once

#include <cstdint>
#include <deque>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QCoroTask>

#include "app/db/vesk_db.h"
#include "app/vault/chat_mover.h"
#include "app/vault/vault_host.h"
#include "app/vault/vault_router.h"
#include "core/wire/envelope.h"

namespace zenfa::vault {

// Jobs run one at a time in call order; a failed job does not stop the next.
class JobChain {
public:
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> job);
    bool busy() const { return busy_; }

private:
    struct Enter {
        JobChain* chain;
        bool await_ready() const noexcept { return !chain->busy_; }
        void await_suspend(std::coroutine_handle<> h) { chain->waiters_.push_back(h); }
        void await_resume() { chain->busy_ = true; }
    };
    void leave();
    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

// The result of applying one sealed inbox entry.
enum class Applied { done, keep };

struct VaultWorkHooks {
    // The everyday database; the decoy database while a decoy exists.
    std::function<VeskDb*()> liveDb;
    std::function<VeskDb*()> decoyDb;
    // The vault database open in the current data view, or none.
    std::function<VeskDb*()> sessionVault;
    // The current data view shows the decoy container.
    std::function<bool()> quiet;
    std::function<bool()> linkedDevice;
    // Builds the data view over the primary database and the vault after a
    // move, and makes it current when the vault is still the one it shows.
    std::function<QCoro::Task<void>(VeskDb& primary, VeskDb& vault)> rebuildSession;
    // The data view without a vault, after the vault was removed.
    std::function<QCoro::Task<void>(VeskDb& primary)> dropSessionVault;
    // One chat of a move, before its rows move and after it moved (drafts,
    // device lines, revision counters).
    std::function<QCoro::Task<void>(ChatRef chat, bool hiding)> beforeChat;
    std::function<QCoro::Task<void>(ChatRef chat, bool hiding)> afterChat;
    // After a move: the chats moved, and the relay keys no longer listened for.
    std::function<QCoro::Task<void>(std::vector<ChatRef> moved, bool hiding, std::set<std::string> unheard)> afterMove;
    // Forgets what the state keeps of peers now in the vault (first-contact
    // addresses, pair-read marks); the key cache is handled here.
    std::function<QCoro::Task<void>(std::set<std::string> ids)> forgetPeers;
    // Carries the vault's blocked keys and name tombs into the primary database.
    std::function<QCoro::Task<void>(VeskDb& vault, VeskDb& primary)> takeBlocks;
    // Applies one opened inbox entry to the vault database.
    std::function<QCoro::Task<Applied>(VeskDb& vault, Unsealed entry)> applySealed;
    // A sealed arrival's follow-ups: the delivery receipt owed, and a drop
    // held for the vault when automatic downloads of its kind are on.
    std::function<QCoro::Task<void>(std::string peer, std::string uid)> sendReceipt;
    std::function<QCoro::Task<void>(std::string peer, wire::UnwrappedMessage message)> holdDrop;
    std::function<std::string()> ownId;
    std::function<bool(const std::string& wire)> deviceWordsOnly;
    std::function<void()> refreshLists;
};

class AppStateVault {
public:
    AppStateVault(VaultRouter& router, VaultWorkHooks hooks, const LiveVaultHost& host = LiveVaultHost::instance());
    ~AppStateVault();

    VaultRouter& router() { return router_; }

    // Work order.
    template <typename T>
    QCoro::Task<T> serial(std::function<QCoro::Task<T>()> job);
    template <typename T>
    QCoro::Task<T> movingChats(std::function<QCoro::Task<T>()> job);
    // Runs a history copy's job so that no move runs meanwhile. Vault work
    // that would start one says so with `fromVaultWork` and is refused at
    // once (it would wait for itself).
    QCoro::Task<void> withVaultStill(std::function<QCoro::Task<void>()> job, bool fromVaultWork = false);
    QCoro::Task<void> keepOwn(std::string chat, std::function<QCoro::Task<void>()> job);
    QCoro::Task<void> afterMove(std::string peer, std::optional<std::string> group);
    // Counts a chat as in use (arrivals being filed) until the returned mark goes.
    std::shared_ptr<void> useChat(const std::string& chat);

    // Lifecycle.
    QCoro::Task<bool> createVault(std::string pin);
    QCoro::Task<void> vaultSetupDone();
    QCoro::Task<void> destroyVault();
    QCoro::Task<void> refreshHiddenCards();
    VeskDb* madeVault() const { return madeVault_.get(); }

    // Moves.
    QCoro::Task<int> hideChats(std::vector<std::string> groups, std::vector<std::string> peers);
    QCoro::Task<int> unhideChats(std::vector<std::string> groups, std::vector<std::string> peers);
    QCoro::Task<void> removeVault();
    QCoro::Task<void> settleVault(VeskDb* vault);
    QCoro::Task<void> repairVaultMoves();

    // The sealed inbox.
    QCoro::Task<void> sealArrival(std::string sender, wire::UnwrappedMessage message, std::string wire,
                                  bool fromBackPair, bool fromDevice,
                                  std::optional<std::pair<std::int64_t, std::int64_t>> reached,
                                  std::optional<std::int64_t> wrappedAt);
    QCoro::Task<void> unseal();
    QCoro::Task<void> drainSealed(VeskDb* vault, std::string key);

    bool moving() const { return currentMove_ != nullptr; }
    bool draining() const { return sealedDraining_; }
    std::int64_t sealedAt() const { return sealedAt_; }
    const std::set<std::string>& movingIds() const { return movingIds_; }

    // Called between the steps of a move with the step's name; a throw there
    // cuts the move short at that step.
    std::function<void(std::string_view step)> stepWatch;

private:
    struct MoveSignal;
    using Body = std::function<QCoro::Task<int>(SqlChatMover&)>;

    VeskDb& primaryOf(VeskDb& vault);
    VeskDb& vaultAtHand();
    const VeskContainer& ownVault() const;
    bool everyday(const VeskDb& vault) const { return vault.container() == VeskContainer::everydayVault; }
    void step(std::string_view name);

    QCoro::Task<int> moveChats(std::vector<std::string> groups, std::vector<std::string> peers, bool out);
    QCoro::Task<int> move(VeskDb& vault, std::vector<ChatRef> refs, Body body, bool out);
    QCoro::Task<int> hide(SqlChatMover& mover, VeskDb& vault, std::vector<ChatRef> refs);
    QCoro::Task<int> unhide(SqlChatMover& mover, VeskDb& vault, std::vector<ChatRef> refs);
    QCoro::Task<void> settle(SqlChatMover& mover, VeskDb& vault);
    QCoro::Task<void> repairMoves(SqlChatMover* mover);
    QCoro::Task<void> placeFiles(std::vector<std::string> names, const VeskContainer& from, const VeskContainer& to);
    QCoro::Task<void> recard(SqlChatMover& mover);
    QCoro::Task<void> destroy(const VeskContainer& container);
    QCoro::Task<void> unmake(const VeskContainer& container);
    QCoro::Task<void> forgetPeers(std::set<std::string> ids);
    void dropMade();
    bool knows(const ChatRef& chat) const;
    static std::vector<ChatRef> refsOf(const std::vector<std::string>& peers, const std::vector<std::string>& groups);

    VaultRouter& router_;
    VaultWorkHooks hooks_;
    const LiveVaultHost& host_;
    JobChain vaultChain_, moveChain_;
    std::unique_ptr<VeskDb> madeVault_;
    std::set<std::string> movingIds_;
    std::shared_ptr<MoveSignal> currentMove_;
    std::map<std::string, int> chatsInUse_;
    int moveWaiters_ = 0;
    bool sealedDraining_ = false;
    std::int64_t sealedAt_ = 0;
    std::int64_t sealedCount_ = 0;
    VeskDb* sealedDrainDb_ = nullptr;
    std::optional<std::string> unsealKey_;
    VeskDb* unsealDb_ = nullptr;
};

template <typename T>
QCoro::Task<T> JobChain::run(std::function<QCoro::Task<T>()> job) {
    co_await Enter{this};
    struct Leave {
        JobChain* chain;
        ~Leave() { chain->leave(); }
    } leave{this};
    auto running = job();
    co_return co_await std::move(running);
}

template <typename T>
QCoro::Task<T> AppStateVault::serial(std::function<QCoro::Task<T>()> job) {
    auto running = vaultChain_.run<T>(std::move(job));
    co_return co_await std::move(running);
}

template <typename T>
QCoro::Task<T> AppStateVault::movingChats(std::function<QCoro::Task<T>()> job) {
    auto running = moveChain_.run<T>([this, job]() -> QCoro::Task<T> {
        auto inner = serial<T>(job);
        co_return co_await std::move(inner);
    });
    co_return co_await std::move(running);
}

}  // namespace zenfa::vault
