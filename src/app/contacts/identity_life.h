// The main identity over its life: making a new one in place of the old
// (single flight: callers during a run share it), the marker that this
// install moved to another device, the keys handed to a backup, the end of
// onboarding, and starting to listen for one contact's frames.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoroTask>

#include <coroutine>
#include <stdexcept>

namespace zenfa {

class VeskDb;

// Asked for the main keys while none are loaded.
class IdentityStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MainKeys {
    std::string edPriv, xPriv;  // hex
};

struct IdentityHooks {
    std::function<bool()> quiet;
    std::function<std::int64_t()> now;
    // Regeneration.
    std::function<QCoro::Task<>()> signalStarted;
    std::function<QCoro::Task<std::string>()> generateIdentity;  // the engine's new own id
    std::function<MainKeys()> engineKeys;
    std::function<std::string()> engineXPub;
    std::function<QCoro::Task<>(std::string id, MainKeys keys)> saveIdentity;
    std::function<void(const std::string& xpub)> setMyXPub;
    std::function<bool()> signalBootstrapped;
    std::function<QCoro::Task<>(MainKeys keys, std::string xpub)> rekeySignal;
    std::function<void()> forgetAllFirst;
    std::function<bool()> firstContactLoaded;
    std::function<void()> listenFirstContact;
    std::function<QCoro::Task<>()> keepMyInvites;
    // Moving and onboarding.
    std::function<void(const std::string& key, std::optional<std::string> value)> setPreference;
    std::function<void(const std::string& key, const std::string& value)> writeSecure;
    std::function<QCoro::Task<>()> forgetOnMove;
    std::function<void()> dropSharedIn;
    // Listening on a contact.
    std::function<void()> retryFirsts;
    std::function<void()> subscribeDevLane;
    std::function<VeskDb&(const std::string& peer)> dbOf;
    std::function<void(const std::string& peer)> justAdded;
    std::function<QCoro::Task<std::optional<std::string>>(std::string peer)> peerXPubOf;
    std::function<std::int64_t(const std::string& peer)> identOfPeer;
    std::function<void(std::int64_t ident, const std::string& key, bool fresh)> listen;
    // The receive side's index of relay keys to contacts, shared with it.
    std::function<void(const std::string& key, const std::string& peer)> keyListened;
    std::function<std::optional<std::string>()> firstChat;
    std::function<void(const std::string& peer)> tellFirstChat;
    std::function<void()> notify;
    std::function<void(const std::string&)> note;
};

class IdentityLife {
public:
    explicit IdentityLife(IdentityHooks hooks) : hooks_(std::move(hooks)) {}

    // Starts a regeneration unless one runs; a caller during a run waits for that one.
    QCoro::Task<> regenerateIdentity();
    bool regenerating() const { return running_; }

    void markMoved();
    void unmarkMoved();
    void keepMovedToRead();
    bool movedAway() const { return movedAway_; }
    bool movedReadable() const { return movedReadable_; }
    void loadMoved(bool moved) { movedAway_ = moved; }

    void setMainKeys(std::optional<MainKeys> keys) { mainKeys_ = std::move(keys); }
    // The main keys; a state error "no identity yet" when none are loaded.
    MainKeys mainKeysForBackup() const;
    void mainKeysReplaced() { mainKeys_.reset(); }
    bool restored() const { return restored_; }
    void setRestored(bool on) { restored_ = on; }

    void markOnboardingComplete();
    bool onboardingDone() const { return onboardingDone_; }
    std::string pushOffer() const { return pushOffer_; }

    QCoro::Task<> subscribePeer(std::string peer, bool fresh = false);
    const std::map<std::string, std::string>& listeningKeys() const { return listening_; }

private:
    void note(const std::string& text) const;
    bool quiet() const { return hooks_.quiet && hooks_.quiet(); }
    QCoro::Task<> regenerate();

    IdentityHooks hooks_;
    bool running_ = false;
    std::vector<std::coroutine_handle<>> waiting_;
    struct Waiter;
    std::optional<MainKeys> mainKeys_;
    bool restored_ = false, movedAway_ = false, movedReadable_ = false, onboardingDone_ = false;
    std::string pushOffer_;
    std::map<std::string, std::string> listening_;
};

}  // namespace zenfa
