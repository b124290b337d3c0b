#include "desktop/store/desk_sound.h"

#include "core/runtime/trace.h"

namespace zenfa {

DeskSound& deskSound() {
    static DeskSound* const sound = new DeskSound();
    return *sound;
}

void DeskSound::take(bool on) {
    if (on_ == on) return;
    on_ = on;
    emit changed(on);
}

void DeskSound::read(const VaultPrefs& prefs) {
    try {
        const PrefMap all = prefs.getAll(std::vector<std::string>{kKey});
        auto found = all.find(kKey);
        if (found == all.end()) {
            take(true);
        } else if (const bool* on = std::get_if<bool>(&found->second)) {
            take(*on);
        }
    } catch (const std::exception& e) {
        traceFailure("sound", "the sound setting was not read", e);
    }
}

QCoro::Task<void> DeskSound::set(VaultPrefs& prefs, bool on) {
    take(on);
    try {
        co_await prefs.setValue(kKey, PrefValue(on));
    } catch (const std::exception& e) {
        traceFailure("sound", "the sound setting was not kept", e);
    }
}

}  // namespace zenfa
