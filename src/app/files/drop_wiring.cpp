#include "app/files/drop_wiring.h"

#include "app/files/app_state_files.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/clock.h"

namespace zenfa {

void wireFileDrops(AppState& state, BootSteps& steps) {
    AppState* s = &state;
    steps.loadFileWaits = [s]() -> QCoro::Task<> {
        AppStateFiles& drops = s->fileDrops();
        if (VeskDb* db = drops.ports.everyday()) {
            auto sealing = drops.sealLeftFetches(db, Clock::current().nowMs() - 600'000);
            co_await std::move(sealing);
        }
        auto loading = drops.loadFileWaits();
        co_await std::move(loading);
        drops.startPasses();
    };
}

}  // namespace zenfa
