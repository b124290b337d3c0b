#include "desktop/host/toasts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QTimer>
#include <qcorodbuspendingcall.h>
#include <sodium.h>

#include "app/lock/within.h"
#include "core/runtime/trace.h"
#include "desktop/host/session_lock.h"
#include "l10n/l10n.h"

namespace zenfa {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
constexpr const char* kAppTitle = "Zenfa";

QDBusMessage callOf(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kService, method); }
}  // namespace

ToastText toastWords(const std::optional<std::string>& title, const std::string& body, bool locked) {
    if (!title) return {std::nullopt, std::string(l10n().notifPlainLine())};
    if (locked) return {std::string(kAppTitle), std::string(l10n().notificationsNewMessage())};
    return {title, body};
}

std::string ToastPayloads::hide(std::optional<std::string> payload) {
    static const char* const kHex = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 16; ++i) token += kHex[randombytes_uniform(16)];
    if (payloads_.count(token)) order_.erase(std::find(order_.begin(), order_.end(), token));
    payloads_[token] = std::move(payload);
    order_.push_back(token);
    while (order_.size() > kLimit) {
        payloads_.erase(order_.front());
        order_.pop_front();
    }
    return token;
}

std::optional<std::string> ToastPayloads::restore(const std::optional<std::string>& token) const {
    if (!token) return std::nullopt;
    auto found = payloads_.find(*token);
    return found == payloads_.end() ? std::nullopt : found->second;
}

struct CallChain::Turn {
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
    void finish() {
        if (done) return;
        done = true;
        for (auto h : std::exchange(waiters, {})) h.resume();
    }
    // A plain pointer: the caller's frame keeps the turn alive, and g++ 12
    // may destroy temporaries of a co_await expression twice.
    struct Awaiter {
        Turn* turn;
        bool await_ready() const noexcept { return !turn || turn->done; }
        void await_suspend(std::coroutine_handle<> h) { turn->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<void> CallChain::inTurn(std::function<QCoro::Task<void>()> call) {
    auto before = tail_;
    auto mine = std::make_shared<Turn>();
    tail_ = mine;
    // The next call may start once this one ended or its time is up.
    QTimer::singleShot(limit_, [mine] { mine->finish(); });
    co_await Turn::Awaiter{before.get()};
    std::exception_ptr error;
    try {
        co_await call();
    } catch (...) {
        error = std::current_exception();
    }
    mine->finish();
    if (error) std::rethrow_exception(error);
}

QuietLinuxNotifications::QuietLinuxNotifications() {
    connect(&SessionLock::instance(), &SessionLock::changed, this, [this](bool locked) { lockChanged(locked); });
}

QuietLinuxNotifications::~QuietLinuxNotifications() = default;

void QuietLinuxNotifications::initialize(std::function<void(const ToastResponse&)> onTap) {
    onTap_ = std::move(onTap);
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this, SLOT(onAction(uint, QString)));
    bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void QuietLinuxNotifications::onTapAlso(std::function<void(const ToastResponse&)> more) {
    onTap_ = [first = std::move(onTap_), more = std::move(more)](const ToastResponse& response) {
        if (first) first(response);
        if (more) more(response);
    };
}

void QuietLinuxNotifications::lockChanged(bool locked) {
    if (!locked || !contentsShown_) return;
    contentsShown_ = false;
    runDetached(cancelAll(), [](std::exception_ptr) {});
}

QCoro::Task<void> QuietLinuxNotifications::show(int id, std::optional<std::string> title, std::string body,
                                                 std::optional<std::string> payload, bool silent) {
    ToastText words = toastWords(title, body, SessionLock::instance().locked());
    const bool plain = !words.title || (*words.title == kAppTitle && words.body == l10n().notificationsNewMessage());
    if (!plain) contentsShown_ = true;
    std::string token = payloads_.hide(std::move(payload));
    trace("toast shown");
    std::function<QCoro::Task<void>()> call = [this, id, words = std::move(words), token = std::move(token), silent]() {
        return notifyNow(id, words, token, silent);
    };
    auto turn = chain_.inTurn(std::move(call));
    co_await std::move(turn);
}

QCoro::Task<void> QuietLinuxNotifications::notifyNow(int id, ToastText words, std::string token, bool silent) {
    QDBusMessage call = callOf(QStringLiteral("Notify"));
    const auto found = serverIds_.find(id);
    const uint replaces = found == serverIds_.end() ? 0u : found->second;
    QVariantMap hints;
    if (silent || !soundOn()) hints.insert(QStringLiteral("suppress-sound"), true);
    else hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zenfa"));
    call << QString::fromUtf8(kAppTitle) << replaces << QStringLiteral("zenfa")
         << QString::fromStdString(words.title.value_or("")) << QString::fromStdString(words.body)
         << QStringList{QStringLiteral("default"), QString()} << hints << int(-1);
    trace("toast native call");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusPendingCall pending = bus.asyncCall(call, 5000);
    QDBusPendingReply<uint> reply = co_await qCoro(pending).waitForFinished();
    trace("toast native back");
    if (!reply.isValid()) {
        trace("toast failed: " + reply.error().name().toStdString());
        throw std::runtime_error("the notification was not shown: " + reply.error().message().toStdString());
    }
    serverIds_[id] = reply.value();
    shown_[reply.value()] = {id, token};
}

QCoro::Task<void> QuietLinuxNotifications::cancel(int id) {
    std::function<QCoro::Task<void>()> call = [this, id] { return closeNow(id); };
    auto turn = chain_.inTurn(std::move(call));
    co_await std::move(turn);
}

QCoro::Task<void> QuietLinuxNotifications::closeNow(int id) {
    auto found = serverIds_.find(id);
    if (found == serverIds_.end()) co_return;
    const uint serverId = found->second;
    serverIds_.erase(found);
    shown_.erase(serverId);
    QDBusMessage call = callOf(QStringLiteral("CloseNotification"));
    call << serverId;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusPendingCall pending = bus.asyncCall(call, 5000);
    QDBusPendingReply<> reply = co_await qCoro(pending).waitForFinished();
    if (reply.isError()) throw std::runtime_error("the notification was not withdrawn");
}

QCoro::Task<void> QuietLinuxNotifications::cancelAll() {
    trace("toast clear");
    std::function<QCoro::Task<void>()> call = [this]() -> QCoro::Task<void> {
        std::vector<int> ids;
        for (const auto& [id, serverId] : serverIds_) ids.push_back(id);
        for (int id : ids) {
            try {
                co_await closeNow(id);
            } catch (...) {
            }
        }
    };
    auto turn = chain_.inTurn(std::move(call));
    co_await std::move(turn);
}

void QuietLinuxNotifications::onAction(uint serverId, const QString& action) {
    auto found = shown_.find(serverId);
    if (found == shown_.end()) return;
    trace("toast clicked");
    ToastResponse response{found->second.first, action.toStdString(), payloads_.restore(found->second.second)};
    if (onTap_) onTap_(response);
}

void QuietLinuxNotifications::onClosed(uint serverId, uint) {
    auto found = shown_.find(serverId);
    if (found == shown_.end()) return;
    serverIds_.erase(found->second.first);
    shown_.erase(found);
}

}  // namespace zenfa
