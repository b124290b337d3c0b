// Start-up: from nothing to the first painted frame of the root view, and
// the boot of the application state (everyday database opened, identity
// loaded, timers running, chat lines read) without Tor, with no chats and
// with 10,000 chats holding 1,000,000 messages.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>

#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/store/key_store.h"
#include "screens/root/vesk_app.h"
#include "support/bench_main.h"

namespace zenfa {
namespace {

std::string folder(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / "zenfa-bench-boot" / name;
    std::filesystem::create_directories(path);
    return path.string();
}

// Each installation (a data folder with its own key and preference stores)
// is made once; a benchmark switches to its own before it boots.
void useStores(const std::string& name = "empty") {
    static std::string current;
    if (current == name) return;
    current = name;
    auto keys = std::make_shared<MemoryKeyStore>();
    keys->write("bridge_mode", "direct");
    installKeyStore(keys);
    installPreferencesStore(std::make_shared<MemoryKeyStore>());
    setDocumentsFolder(folder(name));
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

constexpr int kChats = 10'000;
constexpr int kMessagesPerChat = 100;

// 10,000 accepted contacts with 100 messages each, written straight into the
// everyday database in one transaction (the boot reads them, not the path
// that saves them).
void fillLarge(AppState& state) {
    auto conn = state.everydayDb().held();
    conn->transaction([&] {
        auto contact = conn->prepare(
            "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, nickname, unread) "
            "VALUES (?, '', '', ?, ?, ?, ?)");
        auto message = conn->prepare(
            "INSERT INTO messages (peer_id, direction, plaintext, sent_at, written_at, msg_uid) "
            "VALUES (?, ?, ?, ?, ?, ?)");
        std::int64_t at = 1'700'000'000'000;
        for (int c = 0; c < kChats; ++c) {
            const std::string peer = "peer" + std::to_string(c);
            contact.run({peer, at, at, "Friend " + std::to_string(c), c % 7});
            for (int m = 0; m < kMessagesPerChat; ++m) {
                at += 1000;
                message.run({peer, m % 2 ? "in" : "out", "a message of an ordinary length, number " + std::to_string(m),
                             at, at, peer + "-" + std::to_string(m)});
            }
        }
    });
}

void BM_BootTenThousandChats(benchmark::State& bench) {
    useStores("large");
    {
        auto first = bootedState();  // makes the database and the identity
        if (first->everydayDb().held()->scalar("SELECT COUNT(*) FROM contacts").asInt() < kChats) fillLarge(*first);
    }
    for (auto _ : bench) {
        auto state = bootedState();
        if (!state->ready) bench.SkipWithError(state->bootError.value_or("not ready").c_str());
    }
    bench.counters["chats"] = kChats;
    bench.counters["messages"] = kChats * kMessagesPerChat;
}
BENCHMARK(BM_BootTenThousandChats)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) {
    return zenfa::bench::runBenchmarks<QApplication>(argc, argv,
                                                     std::filesystem::temp_directory_path() / "zenfa-bench-boot");
}
