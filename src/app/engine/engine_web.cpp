// Web requests over Tor: every fetch of the program goes through the engine.
#include "app/engine/vesk_engine.h"

namespace zenfa {

using namespace std::chrono_literals;

namespace {
std::string& relayServiceBase() {
    static std::string base;
    return base;
}

QCoro::Task<std::string> ownWorkerFetch(VeskEngine& engine, const char* function, std::string address) {
    VeskEngine::WorkerJob job;
    job.function = function;
    job.texts = {std::move(address)};
    co_return co_await engine.onWorker(std::move(job));
}
}  // namespace

void VeskEngine::setRelayService(std::string base) { relayServiceBase() = std::move(base); }
std::string VeskEngine::gifSearchAddress() { return relayServiceBase() + "/gif/v1/search"; }

QCoro::Task<std::string> VeskEngine::torGetJsonOnIsolate(std::string address) {
    co_return co_await ownWorkerFetch(*this, "VeskTorGetJSON", std::move(address));
}
QCoro::Task<std::string> VeskEngine::torStrictGetOnIsolate(std::string address) {
    co_return co_await ownWorkerFetch(*this, "VeskTorGetStrict", std::move(address));
}
QCoro::Task<std::string> VeskEngine::updateGetOnIsolate(std::string address) {
    co_return co_await ownWorkerFetch(*this, "VeskUpdateGet", std::move(address));
}

QCoro::Task<std::string> VeskEngine::decoyTorGetJson(std::string address) {
    std::vector<std::string> texts{std::move(address)};
    co_return co_await ffiOnIsolate("VeskDecoyTorGetJSON", std::move(texts), 80s, "tor");
}

QCoro::Task<std::string> VeskEngine::gifPost(std::string body) {
    std::vector<std::string> texts{gifSearchAddress(), std::move(body)};
    co_return co_await ffiOnIsolate("VeskGifPost", std::move(texts), 60s, "gif");
}

QCoro::Task<std::string> VeskEngine::gifGet(std::string address) {
    std::vector<std::string> texts{std::move(address)};
    co_return co_await ffiOnIsolate("VeskGifGet", std::move(texts), 60s, "gif");
}

QCoro::Task<std::string> VeskEngine::gifGetFile(std::string address, std::string path) {
    std::vector<std::string> texts{std::move(address), std::move(path)};
    co_return co_await ffiOnIsolate("VeskGifGetFile", std::move(texts), 80s, "gif");
}

QCoro::Task<std::string> VeskEngine::searchPost(std::string address, std::string body) {
    std::vector<std::string> texts{std::move(address), std::move(body)};
    co_return co_await ffiOnIsolate("VeskSearchPost", std::move(texts), 80s, "tor");
}

QCoro::Task<std::string> VeskEngine::decoyTorPost(std::string address, std::string body) {
    std::vector<std::string> texts{std::move(address), std::move(body)};
    co_return co_await ffiOnIsolate("VeskDecoyTorPost", std::move(texts), 80s, "tor");
}

}  // namespace zenfa
