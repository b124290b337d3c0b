// 1,000 queued texts to one contact drained through the outbox: each is
// rebuilt from its row, sealed with the contact's Signal session, sent to a
// loopback relay that must answer "ok", and marked sent. Reported as texts
// per second, next to the parts alone (sealing; relay sends) to show where
// the time goes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <sodium.h>
#include <unistd.h>

#include "app/db/vesk_db.h"
#include "app/db_core/db_test_support.h"
#include "app/engine/vesk_engine.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "relay_process.h"
#include "support/test_paths.h"

namespace zenfa {
namespace {

using test::awaitTask;
constexpr int kTexts = 1'000;

struct Side {
    std::string name, folder;
    std::unique_ptr<VeskDb> db;
    SignalSession layer;
    explicit Side(std::string n) : name(std::move(n)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zenfa-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        db = VeskDb::withKey(VeskContainer::decoyVault, folder, std::string(64, 'd'));
        LsBytes priv(32), pub(32);
        randombytes_buf(priv.data(), 32);
        crypto_scalarmult_base(pub.data(), priv.data());
        awaitTask(layer.bootstrap(*db, priv, pub));
    }
    ~Side() {
        db->close();
        std::filesystem::remove_all(folder);
    }
};

QCoro::Task<bool> yes() { co_return true; }
QCoro::Task<SealedFor> sealWith(SignalSession* layer, std::string peer, std::string envelope) {
    std::string wire = co_await layer->encryptTo(peer, std::move(envelope));
    co_return SealedFor{std::move(wire), 0};
}

struct World {
    vesk::relay::test::TestRelay relay;
    VeskEngine engine{test::binPath("libvesk.so")};
    AppState state{&engine};
    Side alice{"alice"}, bob{"bob"};
    bool ready = false;

    World() {
        if (!vesk::relay::test::TestRelay::unavailableReason().empty() || !relay.start()) return;
        engine.generateIdentity();
        engine.setTransportMode("balanced");
        engine.nostrInit(relay.url());
        state.sendMode = "balanced";
        awaitTask(alice.layer.processBundle("bob", awaitTask(alice.layer.cardBundle(awaitTask(bob.layer.makeBundleB64())))));
        awaitTask(alice.db->open())->execute(
            "INSERT INTO contacts (vesk_id, onion, xpub, first_seen, last_seen, back_paired) VALUES ('bob', '', ?, 0, 0, 1)",
            {engine.myXPubkey()});
        SendPorts& p = state.outbox().ports();
        VeskDb* db = alice.db.get();
        SignalSession* layer = &alice.layer;
        p.liveDb = [db] { return db; };
        p.hasSession = [](std::string) { return yes(); };
        p.seal = [layer](std::string peer, std::string envelope) { return sealWith(layer, std::move(peer), std::move(envelope)); };
        // The relay must be open before the clock starts.
        for (int i = 0; i < 100 && awaitTask(engine.nostrSend(0, engine.myXPubkey(), "warm")) != "ok"; ++i) usleep(100'000);
        ready = true;
    }
    void queue(int n) {
        auto conn = awaitTask(alice.db->open());
        const std::int64_t at = Clock::current().nowMs() - 120'000;
        conn->execute("BEGIN");
        for (int i = 0; i < n; ++i)
            conn->execute("INSERT INTO messages (peer_id, direction, plaintext, sent_at, msg_uid, sent) "
                          "VALUES ('bob', 'out', ?, ?, ?, 0)",
                          {"text number " + std::to_string(i), at + i, newMsgUidFor(i)});
        conn->execute("COMMIT");
        ++runs;
    }
    int runs = 0;
    // 14 symbols, unique across runs.
    std::string newMsgUidFor(int i) const {
        std::string n = std::to_string(runs * kTexts + i);
        return "bench" + std::string(9 - n.size(), '0') + n;
    }
    std::int64_t unsent() {
        return awaitTask(alice.db->open())->scalar("SELECT COUNT(*) FROM messages WHERE sent = 0").asInt();
    }
};

World& world() {
    static World w;
    return w;
}

void OutboxDrain1000Texts(benchmark::State& state) {
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no test relay");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        w.queue(kTexts);
        state.ResumeTiming();
        while (w.unsent() > 0) awaitTask(w.state.outbox().flushOutboxNow());
    }
    state.counters["texts_per_s"] = benchmark::Counter(kTexts * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(OutboxDrain1000Texts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void SealOnly(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) benchmark::DoNotOptimize(awaitTask(w.alice.layer.encryptTo("bob", "text number 1")));
}
BENCHMARK(SealOnly)->Unit(benchmark::kMicrosecond);

void RelaySendOnly(benchmark::State& state) {
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("no test relay");
        return;
    }
    const std::string to = w.engine.myXPubkey();
    for (auto _ : state) benchmark::DoNotOptimize(awaitTask(w.engine.nostrSend(0, to, "one frame")));
}
BENCHMARK(RelaySendOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
