// Pairing codes and public handles through the engine. Every pairing answer
// is read as a secret (a finished step carries the other side's pairing
// bytes), and the typed code's copy is zero-filled.
#include "app/engine/vesk_engine.h"
#include "core/util/encoding.h"

namespace zenfa {

using namespace std::chrono_literals;

QCoro::Task<std::string> VeskEngine::pairShare(std::vector<std::uint8_t> bytes) {
    WorkerJob job;
    job.function = "VeskPairShare";
    job.texts = {toBase64(bytes)};
    job.secretArgs = true;
    job.secretResult = true;
    wipe(bytes.data(), bytes.size());
    co_return co_await onWorker(std::move(job), 150s, "error: unreached");
}

std::string VeskEngine::pairJoin(const std::string& code, const std::vector<std::uint8_t>& bytes) {
    auto fn = lazy_.pairJoin.get(lib_);
    std::string base64 = toBase64(bytes);
    NativeArg codeArg(code, true), bytesArg(base64, true);
    wipe(base64);
    return strings_.takeSecret(fn(codeArg.get(), bytesArg.get()));
}

QCoro::Task<std::string> VeskEngine::pairStep(std::int64_t handle) {
    WorkerJob job;
    job.function = "VeskPairStep";
    job.handle = handle;
    job.secretResult = true;
    co_return co_await onWorker(std::move(job), 100s, "unreached");
}

QCoro::Task<std::string> VeskEngine::pairClose(std::int64_t handle) {
    WorkerJob job;
    job.function = "VeskPairCancel";
    job.handle = handle;
    job.secretResult = true;
    co_return co_await onWorker(std::move(job));
}

QCoro::Task<std::string> VeskEngine::pairSeed(std::int32_t identity, std::string peer, std::string seedHex) {
    std::vector<std::string> texts{std::move(peer), std::move(seedHex)};
    co_return co_await identFfiOnIsolate("VeskPairSeed", identity, std::move(texts));
}

QCoro::Task<std::string> VeskEngine::decoyPairLook(std::string codePrefix) {
    std::vector<std::string> texts{std::move(codePrefix)};
    const std::string answer = co_await ffiOnIsolate("VeskDecoyPairLook", std::move(texts), 100s, "relay");
    co_return answer == "look" ? "look" : "unreached";
}

QCoro::Task<std::string> VeskEngine::handleClaim(std::string handle, std::string invite, std::string bio) {
    std::vector<std::string> texts{std::move(handle), std::move(invite), std::move(bio)};
    co_return co_await ffiOnIsolate("VeskHandleClaim", std::move(texts), 75s);
}

QCoro::Task<std::string> VeskEngine::handleRelease(std::string handle) {
    std::vector<std::string> texts{std::move(handle)};
    co_return co_await ffiOnIsolate("VeskHandleRelease", std::move(texts), 75s);
}

QCoro::Task<std::string> VeskEngine::handleCheck(std::string handle) {
    std::vector<std::string> texts{std::move(handle)};
    co_return co_await ffiOnIsolate("VeskHandleCheck", std::move(texts), 75s);
}

QCoro::Task<std::string> VeskEngine::decoyHandleCheck(std::string handle) {
    std::vector<std::string> texts{std::move(handle)};
    co_return co_await ffiOnIsolate("VeskDecoyHandleCheck", std::move(texts), 75s);
}

QCoro::Task<std::string> VeskEngine::handleListing(std::string handle, bool listed, std::string name) {
    std::vector<std::string> texts{std::move(handle), listed ? "1" : "0", std::move(name)};
    co_return co_await ffiOnIsolate("VeskHandleListing", std::move(texts), 75s);
}

QCoro::Task<std::string> VeskEngine::ownHandleGetJson(std::string address) {
    std::vector<std::string> texts{std::move(address)};
    co_return co_await ffiOnIsolate("VeskOwnHandleGetJSON", std::move(texts), 80s, "tor");
}

}  // namespace zenfa
