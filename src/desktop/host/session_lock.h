// Whether the user's session is locked, as the toasts need to know it. It
// starts locked, so that toasts hide their contents until the session has
// said otherwise, and follows logind's Lock and Unlock signals for this
// session and the screensaver's ActiveChanged.
#pragma once

#include <QObject>
#include <QCoroTask>

namespace zenfa {

class SessionLock : public QObject {
    Q_OBJECT
public:
    static SessionLock& instance();

    bool locked() const { return locked_; }
    // Sets the value, telling the listeners when it changed.
    void heard(bool locked);
    // Starts listening on the buses; once per process.
    void watch();

signals:
    void changed(bool locked);

private slots:
    void onLock() { heard(true); }
    void onUnlock() { heard(false); }
    void onActiveChanged(bool active) { heard(active); }

private:
    bool locked_ = true;
    bool watching_ = false;
};

// Asks logind (LockedHint of this session), then the screensaver (GetActive);
// the first answer sets the lock. Without any answer it stays as it was.
QCoro::Task<void> readSessionLock();

}  // namespace zenfa
