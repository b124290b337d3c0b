#include "desktop/host/session_lock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <qcorodbuspendingcall.h>

namespace zenfa {

namespace {
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");

// This session's object path at logind, or empty.
QCoro::Task<QString> sessionPath() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (!system.isConnected()) co_return QString();
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    QDBusMessage ask = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                                      QStringLiteral("org.freedesktop.login1.Manager"),
                                                      id.isEmpty() ? QStringLiteral("GetSessionByPID") : QStringLiteral("GetSession"));
    if (id.isEmpty()) ask << uint(QCoreApplication::applicationPid());
    else ask << QString::fromUtf8(id);
    QDBusPendingCall pending = system.asyncCall(ask, 3000);
    QDBusPendingReply<QDBusObjectPath> reply = co_await qCoro(pending).waitForFinished();
    co_return reply.isValid() ? reply.value().path() : QString();
}
}  // namespace

SessionLock& SessionLock::instance() {
    static SessionLock lock;
    return lock;
}

void SessionLock::heard(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    emit changed(locked);
}

void SessionLock::watch() {
    if (watching_) return;
    watching_ = true;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected())
        session.connect(QString(), QStringLiteral("/org/freedesktop/ScreenSaver"), kSaver, QStringLiteral("ActiveChanged"),
                        this, SLOT(onActiveChanged(bool)));
    [](SessionLock* self) -> QCoro::Task<void> {
        const QString path = co_await sessionPath();
        if (path.isEmpty()) co_return;
        QDBusConnection system = QDBusConnection::systemBus();
        const QString face = QStringLiteral("org.freedesktop.login1.Session");
        system.connect(kLogin, path, face, QStringLiteral("Lock"), self, SLOT(onLock()));
        system.connect(kLogin, path, face, QStringLiteral("Unlock"), self, SLOT(onUnlock()));
    }(this);
}

QCoro::Task<void> readSessionLock() {
    const QString path = co_await sessionPath();
    {
        if (!path.isEmpty()) {
            QDBusConnection system = QDBusConnection::systemBus();
            QDBusMessage ask = QDBusMessage::createMethodCall(kLogin, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            ask << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
            QDBusPendingCall pending = system.asyncCall(ask, 3000);
    QDBusPendingReply<QDBusVariant> reply = co_await qCoro(pending).waitForFinished();
            if (reply.isValid() && reply.value().variant().typeId() == QMetaType::Bool) {
                SessionLock::instance().heard(reply.value().variant().toBool());
                co_return;
            }
        }
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) co_return;
    QDBusMessage ask = QDBusMessage::createMethodCall(kSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kSaver,
                                                      QStringLiteral("GetActive"));
    QDBusPendingCall pending = session.asyncCall(ask, 3000);
    QDBusPendingReply<bool> reply = co_await qCoro(pending).waitForFinished();
    if (reply.isValid()) SessionLock::instance().heard(reply.value());
}

}  // namespace zenfa
