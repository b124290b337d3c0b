// Toasts on a Linux desktop: freedesktop notifications over the session bus.
// While the session is locked a toast says only that something came; when
// the session locks, the toasts shown with contents are withdrawn. A toast
// never carries its payload (a chat's id) to the notification server: it
// carries a random token that maps back to the payload inside the process.
// Calls to the server run one at a time, each given at most 5 s before the
// next may start.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>
#include <QCoroTask>

#include "desktop/store/desk_sound.h"

namespace zenfa {

struct ToastText {
    std::optional<std::string> title;
    std::string body;
    bool operator==(const ToastText&) const = default;
};

// What a toast shows: without a title only "Something new"; while locked
// only "Zenfa" and "New message".
ToastText toastWords(const std::optional<std::string>& title, const std::string& body, bool locked);

// Tokens that stand for payloads; the last 256 are remembered.
class ToastPayloads {
public:
    static constexpr std::size_t kLimit = 256;
    std::string hide(std::optional<std::string> payload);
    // The payload of a token, none for an unknown one. The token stays known.
    std::optional<std::string> restore(const std::optional<std::string>& token) const;

private:
    std::deque<std::string> order_;
    std::map<std::string, std::optional<std::string>> payloads_;
};

// A tapped toast: its id and the payload it was shown with.
struct ToastResponse {
    int id = 0;
    std::string action;
    std::optional<std::string> payload;
};

// Runs calls one after another: each starts when the one before ended, or
// 5 s after that one was queued, whichever comes first. The caller of each
// call still waits for its own end, however long.
class CallChain {
public:
    explicit CallChain(std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) : limit_(limit) {}
    QCoro::Task<void> inTurn(std::function<QCoro::Task<void>()> call);

private:
    struct Turn;
    std::chrono::milliseconds limit_;
    std::shared_ptr<Turn> tail_;
};

class QuietLinuxNotifications : public QObject {
    Q_OBJECT
public:
    QuietLinuxNotifications();
    ~QuietLinuxNotifications() override;

    // Listens for taps; `onTap` gets the response with its payload restored.
    void initialize(std::function<void(const ToastResponse&)> onTap);
    // Adds a listener of taps after the one `initialize` was given.
    void onTapAlso(std::function<void(const ToastResponse&)> more);
    // `silent`: no sound whatever the sound setting says.
    QCoro::Task<void> show(int id, std::optional<std::string> title, std::string body,
                           std::optional<std::string> payload, bool silent = false);
    QCoro::Task<void> cancel(int id);
    QCoro::Task<void> cancelAll();

    // Whether toasts play the system's sound (the desktop sound setting).
    std::function<bool()> soundOn = [] { return deskSound().on(); };
    // Toasts with readable contents may be on screen since the last clearing.
    bool contentsShown() const { return contentsShown_; }
    CallChain& chain() { return chain_; }

private slots:
    void onAction(uint serverId, const QString& action);
    void onClosed(uint serverId, uint reason);

private:
    void lockChanged(bool locked);
    QCoro::Task<void> notifyNow(int id, ToastText words, std::string token, bool silent);
    QCoro::Task<void> closeNow(int id);

    CallChain chain_;
    ToastPayloads payloads_;
    std::map<int, uint> serverIds_;
    std::map<uint, std::pair<int, std::string>> shown_;  // server id -> our id and token
    std::function<void(const ToastResponse&)> onTap_;
    bool contentsShown_ = true;
};

}  // namespace zenfa
