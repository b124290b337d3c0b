#include "app/files/drop_wiring.h"

#include "app/files/app_state_files.h"
#include "app/lock/within.h"
#include "app/receive/app_state_prefs.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_outbox.h"
#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

// A left fetch file written within this time may still be the engine's work.
constexpr std::int64_t kLeftCutMs = 600'000;

}  // namespace

void wireFileDrops(AppState& state, BootSteps& steps) {
    AppState* s = &state;
    steps.loadFileWaits = [s]() -> QCoro::Task<> {
        AppStateFiles& drops = s->fileDrops();
        if (VeskDb* db = drops.ports.everyday()) {
            auto sealing = drops.sealLeftFetches(db, Clock::current().nowMs() - kLeftCutMs);
            co_await std::move(sealing);
        }
        auto loading = drops.loadFileWaits();
        co_await std::move(loading);
        drops.startPasses();
    };
    steps.loadDropHosts = [s] { return s->receive().prefs().loadDropHosts(); };

    // When everyday sending resumes, the fetches it held go too.
    SendPorts& sending = s->outbox().ports();
    sending.resumeOthers = [s, before = sending.resumeOthers] {
        if (before) before();
        runDetached(s->fileDrops().fetchDrops());
    };

    AppStateSession::Hooks& session = s->session().hooks;
    session.vaultFetchStops = [s] { runDetached(s->fileDrops().vaultFetchStops(nullptr)); };
    // Whatever else is done when the vault is shown runs first.
    session.vaultShown = [s, before = session.vaultShown](const VeskContainer& container,
                                                         std::shared_ptr<VeskDb> vault) -> QCoro::Task<void> {
        if (before) {
            auto working = before(container, vault);
            co_await std::move(working);
        }
        AppStateFiles& drops = s->fileDrops();
        auto sealing = drops.sealLeftFetches(vault.get(), Clock::current().nowMs() - kLeftCutMs);
        co_await std::move(sealing);
        auto loading = drops.loadFileWaits();
        co_await std::move(loading);
        runDetached(drops.fetchDrops());
    };
}

}  // namespace zenfa
