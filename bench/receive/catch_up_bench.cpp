// Catch-up after a restart: 5,000 frames from one peer, sealed by a real
// second session, waiting in batches the way the engine hands them out, are
// put in send order, opened, filed, indexed and marked seen by the receive
// pass. The parts are timed alone as well, to show where the time goes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <sodium.h>
#include <unistd.h>
#include <QCoreApplication>

#include "app/db/vesk_db.h"
#include "app/db_core/db_test_support.h"
#include "app/engine/vesk_engine.h"
#include "app/lock/app_folders.h"
#include "app/receive/app_state_receive.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "core/util/encoding.h"
#include "core/wire/envelope.h"
#include "support/bench_main.h"
#include "support/test_paths.h"

namespace zenfa {
namespace {

using test::awaitTask;

constexpr int kFrames = 5000;
constexpr int kBatch = 200;

struct Side {
    std::string name, folder;
    std::unique_ptr<VeskDb> db;
    std::unique_ptr<SignalSession> layer;
    LsBytes priv = LsBytes(32), pub = LsBytes(32);
    explicit Side(std::string n) : name(std::move(n)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zenfa-bench-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        randombytes_buf(priv.data(), 32);
        crypto_scalarmult_base(pub.data(), priv.data());
        start();
    }
    // A new process: a new database object on the same file and a new layer.
    void start() {
        layer.reset();
        if (db) db->close();
        db = VeskDb::withKey(VeskContainer::decoyVault, folder, std::string(64, 'd'));
        layer = std::make_unique<SignalSession>(0);
        awaitTask(layer->bootstrap(*db, priv, pub));
    }
    ~Side() {
        layer.reset();
        db->close();
        std::filesystem::remove_all(folder);
    }
};

LsBytes bodyOf(const std::string& sealed) {
    auto wire = fromBase64(sealed);
    return LsBytes(wire->begin() + 1, wire->end());
}

VeskEngine& engine() {
    static VeskEngine e(test::binPath("libvesk.so"));
    return e;
}

struct Queue {
    Side alice{"alice"}, bob{"bob"};
    std::vector<std::string> frames;
    Queue() {
        const std::string card = awaitTask(bob.layer->makeBundleB64());
        awaitTask(alice.layer->processBundle("bob", awaitTask(alice.layer->cardBundle(card))));
        awaitTask(bob.layer->open("alice", 3, bodyOf(awaitTask(alice.layer->encryptTo("bob", "hi", {})))));
        awaitTask(alice.layer->open("bob", 2, bodyOf(awaitTask(bob.layer->encryptTo("alice", "hi", {})))));
        awaitTask(bob.db->upsertContact("alice", "", "aa", 1));
        for (int i = 0; i < kFrames; ++i) {
            wire::WrapOptions options;
            options.msgUid = "m" + std::to_string(i);
            const std::string text = "message number " + std::to_string(i) + " of the catch-up";
            frames.push_back(awaitTask(alice.layer->encryptTo("bob", wire::wrapMessage(text, options), {})));
        }
        bob.start();  // the restart
    }
};

// The whole pass: batches of frames as the engine hands them out.
void CatchUp5000Frames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = std::make_unique<Queue>();
        setAppFolders({queue->bob.folder, queue->bob.folder, queue->bob.folder});
        AppState app(&engine());
        auto& receive = app.receive();
        receive.hooks.dbs = [&] { return ReceiveDbs{queue->bob.db.get(), nullptr}; };
        receive.hooks.signal = queue->bob.layer.get();
        receive.peerOfKey["alicekey"] = "alice";
        state.ResumeTiming();
        for (int start = 0; start < kFrames; start += kBatch) {
            AppStateReceive::Msgs msgs;
            for (int i = start; i < std::min(kFrames, start + kBatch); ++i)
                msgs.emplace_back(queue->frames[i], "alicekey");
            std::map<int, std::string> held;
            auto failed = awaitTask(receive.receiveRelay(std::move(msgs), &held, {}, {}));
            if (!failed.empty()) state.SkipWithError("frames failed");
        }
        state.PauseTiming();
        setAppFolders({});
        queue.reset();
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(CatchUp5000Frames)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The openings alone: the session layer over the same queue.
void Open5000Frames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto queue = std::make_unique<Queue>();
        state.ResumeTiming();
        for (const auto& frame : queue->frames)
            benchmark::DoNotOptimize(awaitTask(queue->bob.layer->open("alice", 2, bodyOf(frame))));
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(Open5000Frames)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The rows alone: 5,000 incoming rows saved, indexed and marked seen.
void File5000Rows(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Side bob("bob");
        state.ResumeTiming();
        for (int i = 0; i < kFrames; ++i) {
            SaveMessage m;
            m.peerId = "alice";
            m.direction = "in";
            m.text = "message number " + std::to_string(i) + " of the catch-up";
            m.uid = "m" + std::to_string(i);
            awaitTask(bob.db->saveMessage(m));
            awaitTask(bob.db->markSeen("hash" + std::to_string(i)));
        }
    }
}
BENCHMARK(File5000Rows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zenfa

int main(int argc, char** argv) { return zenfa::bench::runBenchmarks(argc, argv); }
