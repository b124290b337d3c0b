// Toasts: what they say while the session is locked, the tokens that stand
// for payloads, the one-at-a-time call chain, and the real D-Bus calls
// against a notification server of the test's own on a private session bus
// (run under dbus-run-session; skipped elsewhere).
#include <gtest/gtest.h>

#include <cstdlib>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QTimer>
#include <qcorotimer.h>

#include "desktop/host/session_lock.h"
#include "desktop/host/toasts.h"
#include "l10n/l10n.h"
#include "support/event_loop.h"

namespace zenfa::test {

// A notification server that records what it is asked.
class FakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
        uint replaces = 0;
    };
    std::vector<Shown> shown;
    std::vector<uint> closed;
    uint next = 1;

public slots:
    uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int) {
        shown.push_back({summary, body, actions, hints, replaces});
        return replaces ? replaces : next++;
    }
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
};

namespace {

QString qs(std::string_view t) { return QString::fromUtf8(t.data(), qsizetype(t.size())); }

TEST(ToastWords, HideWhatALockedSessionMustNotShow) {
    const std::string plain(l10n().notifPlainLine()), newMessage(l10n().notificationsNewMessage());
    EXPECT_EQ(toastWords(std::nullopt, "secret", false), (ToastText{std::nullopt, plain}));
    EXPECT_EQ(toastWords(std::nullopt, "secret", true), (ToastText{std::nullopt, plain}));
    EXPECT_EQ(toastWords("Ana", "see you at 8", true), (ToastText{"Zenfa", newMessage}));
    EXPECT_EQ(toastWords("Ana", "see you at 8", false), (ToastText{"Ana", "see you at 8"}));
}

TEST(ToastTokens, TheLast256AreRemembered) {
    ToastPayloads payloads;
    std::vector<std::string> tokens;
    for (int i = 0; i < 257; ++i) tokens.push_back(payloads.hide("chat-" + std::to_string(i)));
    EXPECT_EQ(tokens.front().size(), 16u);
    EXPECT_EQ(tokens.front().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(payloads.restore(tokens.front()), std::nullopt);
    EXPECT_EQ(payloads.restore(tokens.back()), "chat-256");
    EXPECT_EQ(payloads.restore(tokens.back()), "chat-256");  // the token stays known
    EXPECT_EQ(payloads.restore(std::nullopt), std::nullopt);
    EXPECT_EQ(payloads.restore("not a token"), std::nullopt);
}

TEST(ToastChain, AHangingCallHoldsTheNextOnlyUntilItsTimeIsUp) {
    CallChain chain(std::chrono::milliseconds(200));
    bool firstDone = false, secondStarted = false, secondDone = false;
    auto first = [&]() -> QCoro::Task<void> {
        co_await chain.inTurn([]() -> QCoro::Task<void> {
            QTimer hang;
            hang.setSingleShot(true);
            hang.start(2000);
            co_await hang;
        });
        firstDone = true;
    };
    auto second = [&]() -> QCoro::Task<void> {
        co_await chain.inTurn([&]() -> QCoro::Task<void> {
            secondStarted = true;
            co_return;
        });
        secondDone = true;
    };
    auto a = first();
    auto b = second();
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(secondStarted);
    ASSERT_TRUE(spinUntil([&] { return secondDone; }, std::chrono::seconds(1)));
    EXPECT_FALSE(firstDone);  // its caller still waits
    ASSERT_TRUE(spinUntil([&] { return firstDone; }, std::chrono::seconds(5)));
}

TEST(ToastChain, ErrorsReachTheirOwnCallerOnly) {
    CallChain chain;
    bool failed = false, nextRan = false;
    auto failing = [&]() -> QCoro::Task<void> {
        try {
            co_await chain.inTurn([]() -> QCoro::Task<void> {
                throw std::runtime_error("server gone");
                co_return;
            });
        } catch (const std::runtime_error&) {
            failed = true;
        }
    };
    auto next = [&]() -> QCoro::Task<void> {
        co_await chain.inTurn([&]() -> QCoro::Task<void> {
            nextRan = true;
            co_return;
        });
    };
    auto a = failing();
    auto b = next();
    ASSERT_TRUE(spinUntil([&] { return failed && nextRan; }, std::chrono::seconds(2)));
}

class ToastsOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bus = std::getenv("ZENFA_PRIVATE_BUS");
        if (!bus || std::string(bus) != "1") GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
        server_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-server"));
        ASSERT_TRUE(server_.isConnected());
        ASSERT_TRUE(server_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake_,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server_.registerService(QStringLiteral("org.freedesktop.Notifications")));
        SessionLock::instance().heard(true);
    }
    void TearDown() override {
        if (!server_.isConnected()) return;
        server_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        server_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    }
    void runAll(QCoro::Task<void> task) {
        bool done = false;
        auto wrap = [&](QCoro::Task<void> t) -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        };
        auto w = wrap(std::move(task));
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(10)));
    }

    QDBusConnection server_{QString()};
    FakeNotifications fake_;
};

TEST_F(ToastsOnBus, LockedSessionsSeeOnlyThatSomethingCame) {
    QuietLinuxNotifications toasts;
    std::optional<ToastResponse> tapped;
    toasts.initialize([&](const ToastResponse& r) { tapped = r; });

    runAll(toasts.show(7, "Ana", "see you at 8", "chat:ana"));
    ASSERT_EQ(fake_.shown.size(), 1u);
    EXPECT_EQ(fake_.shown[0].summary, "Zenfa");
    EXPECT_EQ(fake_.shown[0].body, qs(l10n().notificationsNewMessage()));

    SessionLock::instance().heard(false);
    toasts.soundOn = [] { return false; };
    runAll(toasts.show(8, "Ben", "the keys are under the mat", "chat:ben"));
    ASSERT_EQ(fake_.shown.size(), 2u);
    const auto& second = fake_.shown[1];
    EXPECT_EQ(second.summary, "Ben");
    EXPECT_EQ(second.body, "the keys are under the mat");
    EXPECT_EQ(second.hints.value("suppress-sound").toBool(), true);
    // The payload never travels to the server.
    for (const QVariant& v : second.hints) EXPECT_FALSE(v.toString().contains("chat:ben"));
    EXPECT_FALSE(second.actions.join(" ").contains("chat:ben"));

    // A tap on the server's side comes back with the payload restored.
    QDBusMessage tap = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                  QStringLiteral("org.freedesktop.Notifications"),
                                                  QStringLiteral("ActionInvoked"));
    tap << uint(2) << QStringLiteral("default");
    server_.send(tap);
    ASSERT_TRUE(spinUntil([&] { return tapped.has_value(); }, std::chrono::seconds(5)));
    EXPECT_EQ(tapped->id, 8);
    EXPECT_EQ(tapped->payload, "chat:ben");

    // Locking withdraws what showed contents, once.
    SessionLock::instance().heard(true);
    ASSERT_TRUE(spinUntil([&] { return fake_.closed.size() >= 2; }, std::chrono::seconds(5)));
    const auto closedOnce = fake_.closed.size();
    SessionLock::instance().heard(false);
    SessionLock::instance().heard(true);
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(fake_.closed.size(), closedOnce);
}

TEST_F(ToastsOnBus, ASecondShowReplacesTheFirstAndCancelWithdrawsIt) {
    QuietLinuxNotifications toasts;
    toasts.initialize({});
    SessionLock::instance().heard(false);
    runAll(toasts.show(3, "Ana", "one", std::nullopt));
    runAll(toasts.show(3, "Ana", "two", std::nullopt));
    ASSERT_EQ(fake_.shown.size(), 2u);
    EXPECT_EQ(fake_.shown[1].replaces, 1u);
    runAll(toasts.cancel(3));
    ASSERT_TRUE(spinUntil([&] { return !fake_.closed.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(fake_.closed, std::vector<uint>{1});
}

}  // namespace
}  // namespace zenfa::test

#include "toasts_test.moc"
