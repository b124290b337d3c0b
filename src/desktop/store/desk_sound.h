// Whether toasts on the computer make the system's notification sound: kept
// as "desk_sound" in the preferences inside the vault, on until turned off.
#pragma once

#include <QObject>

#include <QCoroTask>

#include "desktop/store/vault_stores.h"

namespace zenfa {

class DeskSound : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "pref.desk_sound";

    bool on() const { return on_; }

    // Reads the kept value; missing reads as on; a value that cannot be read
    // leaves the current one. Called once after unlock, before the program starts.
    void read(const VaultPrefs& prefs);
    // Takes the value at once, then keeps it; a write that fails is dropped.
    QCoro::Task<void> set(VaultPrefs& prefs, bool on);

signals:
    void changed(bool on);

private:
    void take(bool on);
    bool on_ = true;
};

// The one setting of this process.
DeskSound& deskSound();

}  // namespace zenfa
