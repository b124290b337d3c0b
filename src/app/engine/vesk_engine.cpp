#include "app/engine/vesk_engine.h"

#include "app/engine/engine_neighbours.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

using namespace engine;

VeskEngine::VeskEngine(const std::string& libraryPath)
    : lib_(NativeLibrary::open(libraryPath)), strings_(libraryPath) {
    auto bind = [this](auto& slot, const char* name) { slot = lib_.function<std::decay_t<decltype(slot)>>(name); };
    bind(bound_.version, "VeskVersion");
    bind(bound_.genIdentity, "VeskGenerateIdentity");
    bind(bound_.restoreIdentity, "VeskRestoreIdentity");
    bind(bound_.myId, "VeskMyId");
    bind(bound_.myEdPub, "VeskMyEdPubkey");
    bind(bound_.myXPub, "VeskMyXPubkey");
    bind(bound_.myEdPriv, "VeskMyEdPrivkey");
    bind(bound_.myXPriv, "VeskMyXPrivkey");
    bind(bound_.encryptFor, "VeskEncryptFor");
    bind(bound_.decryptFrom, "VeskDecryptFrom");
    bind(bound_.start, "VeskStartListener");
    bind(bound_.drainInbox, "VeskDrainInbox");
    bind(bound_.getStatus, "VeskGetStatus");
    bind(bound_.nostrKick, "VeskNostrKick");
    bind(bound_.memStats, "VeskMemStats");
    bind(bound_.nostrInit, "VeskNostrInit");
    bind(bound_.nostrSubscribe, "VeskNostrSubscribe");
    bind(bound_.nostrPoll, "VeskNostrPoll");
    bind(bound_.fcPk, "VeskFirstContactPk");
    bind(bound_.txState, "VeskTransportState");
    bind(bound_.torPaused, "VeskTorPaused");
    bind(bound_.restartTor, "VeskRestartTor");
    bind(bound_.setMode, "VeskSetTransportMode");
    bind(bound_.idFromEdPub, "VeskIdFromEdPub");
    bind(bound_.decryptBackup, "VeskDecryptBackup");
    bind(bound_.setDebug, "VeskSetDebug");
    // The engine keeps its own log only while the desktop trace is on.
    bound_.setDebug(traceWanted() ? 1 : 0);
}

VeskEngine& VeskEngine::instance() {
    static std::unique_ptr<VeskEngine> engine;
    if (!engine) engine = std::make_unique<VeskEngine>(veskLibraryPath());
    return *engine;
}

namespace {

// One engine call inside a worker: opens the library itself, copies the
// arguments, looks the function up in the form the arguments choose, and
// takes the answer. Secret argument texts are wiped on every path.
struct WorkerCall {
    std::string libraryPath;
    VeskEngine::WorkerJob job;

    std::string operator()() {
        struct WipeTexts {
            VeskEngine::WorkerJob& job;
            ~WipeTexts() {
                if (job.secretArgs)
                    for (auto& t : job.texts) wipe(t);
            }
        } wipeTexts{job};

        const NativeLibrary lib = NativeLibrary::open(libraryPath);
        EngineStrings strings(libraryPath);
        std::vector<NativeArg> args;
        args.reserve(job.texts.size());
        for (const auto& t : job.texts) args.emplace_back(t, job.secretArgs);
        auto a = [&](std::size_t i) { return args[i].get(); };
        const char* name = job.function.c_str();
        char* result = nullptr;
        if (job.handle) {
            result = lib.function<char* (*)(std::int64_t)>(name)(*job.handle);
        } else if (job.identity && job.secondInt) {
            result = lib.function<TextII>(name)(*job.identity, *job.secondInt);
        } else if (job.identity) {
            const std::int32_t id = *job.identity;
            switch (args.size()) {
                case 1: result = lib.function<TextIT>(name)(id, a(0)); break;
                case 2: result = lib.function<TextITT>(name)(id, a(0), a(1)); break;
                case 3: result = lib.function<TextITTT>(name)(id, a(0), a(1), a(2)); break;
                default: throw std::invalid_argument(job.function + ": an identity call takes 1 to 3 texts");
            }
        } else {
            switch (args.size()) {
                case 0: result = lib.function<Text0>(name)(); break;
                case 1: result = lib.function<Text1>(name)(a(0)); break;
                case 2: result = lib.function<Text2>(name)(a(0), a(1)); break;
                case 3: result = lib.function<Text3>(name)(a(0), a(1), a(2)); break;
                case 4: result = lib.function<Text4>(name)(a(0), a(1), a(2), a(3)); break;
                default: throw std::invalid_argument(job.function + ": too many texts");
            }
        }
        return job.secretResult ? strings.takeSecret(result) : strings.take(result);
    }
};

}  // namespace

QCoro::Task<std::string> VeskEngine::onWorker(WorkerJob job) {
    WorkerCall call{lib_.path(), std::move(job)};
    co_return co_await runOnWorker(std::move(call));
}

QCoro::Task<std::string> VeskEngine::onWorker(WorkerJob job, Millis timeout, std::string timeoutAnswer) {
    WorkerCall call{lib_.path(), std::move(job)};
    co_return co_await runOnWorker(std::move(call), timeout, std::move(timeoutAnswer));
}

QCoro::Task<std::string> VeskEngine::ffiOnIsolate(std::string function, std::vector<std::string> texts,
                                                  Millis timeout, std::string what) {
    // Only the first three texts are passed.
    if (texts.size() > 3) texts.resize(3);
    WorkerJob job;
    job.function = std::move(function);
    job.texts = std::move(texts);
    co_return co_await onWorker(std::move(job), timeout, "error: " + what + " timeout");
}

QCoro::Task<std::string> VeskEngine::roomFfiOnIsolate(std::string function, std::vector<std::string> texts) {
    if (texts.empty() || texts.size() > 4) throw std::invalid_argument(function + ": a room call takes 1 to 4 texts");
    WorkerJob job;
    job.function = std::move(function);
    job.texts = std::move(texts);
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job));
}

QCoro::Task<std::string> VeskEngine::identFfiOnIsolate(std::string function, std::int32_t identity,
                                                       std::vector<std::string> texts) {
    WorkerJob job;
    job.function = std::move(function);
    job.identity = identity;
    job.texts = std::move(texts);
    job.secretArgs = true;
    co_return co_await onWorker(std::move(job));
}

namespace {
QCoro::Task<> dropWhenDone(QCoro::Task<std::string> call) {
    try {
        co_await std::move(call);
    } catch (...) {
        // Nobody waits for a background call: its failure is dropped too.
    }
}
}  // namespace

void VeskEngine::background(QCoro::Task<std::string> call, std::string /*area*/) { dropWhenDone(std::move(call)); }

void VeskEngine::roomSubscribeBg(const std::string& roomPriv, const std::string& member) {
    EngineStep step = [this, roomPriv, member] {
        std::vector<std::string> texts{roomPriv, member};
        return roomFfiOnIsolate("VeskRoomSubscribe", std::move(texts));
    };
    background(engineNeighbours().devGate->roomListen(roomPriv, member, std::move(step)), "room listen");
}

}  // namespace zenfa
