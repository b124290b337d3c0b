// Start-up: from nothing to the first painted frame of the root view, and
// the boot of the application state (everyday database opened, identity
// loaded, timers running) with no chats, without Tor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>

#include "app/lock/vesk_container.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/store/key_store.h"
#include "screens/root/vesk_app.h"
#include "support/bench_main.h"

namespace zenfa {
namespace {

std::string folder() {
    const auto path = std::filesystem::temp_directory_path() / "zenfa-bench-boot";
    std::filesystem::create_directories(path);
    return path.string();
}

void useStores() {
    static bool done = false;
    if (done) return;
    done = true;
    auto keys = std::make_shared<MemoryKeyStore>();
    keys->write("bridge_mode", "direct");
    installKeyStore(keys);
    installPreferencesStore(std::make_shared<MemoryKeyStore>());
    setDocumentsFolder(folder());
}

bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::unique_ptr<AppState> bootedState() {
    auto state = std::make_unique<AppState>();
    state->boot().steps().startEngineIn = [](std::string) -> QCoro::Task<std::string> {
        co_return std::string("error: no tor here");
    };
    bool ended = false;
    [](AppState& s, bool& e) -> QCoro::Task<> {
        auto booting = s.boot().boot();
        co_await std::move(booting);
        e = true;
    }(*state, ended);
    spinUntil([&] { return ended && state->signalReady.isCompleted(); });
    return state;
}

void BM_FirstRootFrame(benchmark::State& bench) {
    useStores();
    for (auto _ : bench) {
        AppState state;
        VeskApp app(state);
        app.resize(1024, 720);
        const QImage frame = app.grab().toImage();
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_FirstRootFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BootNoChats(benchmark::State& bench) {
    useStores();
    bootedState();  // the database and the identity exist from here on
    for (auto _ : bench) {
        auto state = bootedState();
        if (!state->ready) bench.SkipWithError(state->bootError.value_or("not ready").c_str());
    }
}
BENCHMARK(BM_BootNoChats)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) {
    return zenfa::bench::runBenchmarks<QApplication>(argc, argv,
                                                     std::filesystem::temp_directory_path() / "zenfa-bench-boot");
}
