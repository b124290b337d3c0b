// Files through the engine: offers, fetches, receipts, take-backs, offer
// values on workers; progress and cancel on the main thread.
#include "app/engine/vesk_engine.h"

namespace zenfa {

using namespace std::chrono_literals;

QCoro::Task<std::string> VeskEngine::fileSend(std::string job) {
    std::vector<std::string> texts{std::move(job)};
    co_return co_await ffiOnIsolate("VeskFileSend", std::move(texts), 7200s, "files");
}

QCoro::Task<std::string> VeskEngine::fileFetch(std::string job) {
    std::vector<std::string> texts{std::move(job)};
    co_return co_await ffiOnIsolate("VeskFileFetch", std::move(texts), 7200s, "files");
}

QCoro::Task<std::string> VeskEngine::fileGot(std::string host, std::string dropId, std::string token) {
    std::vector<std::string> texts{std::move(host), std::move(dropId), std::move(token)};
    co_return co_await ffiOnIsolate("VeskFileGot", std::move(texts), 180s, "files");
}

QCoro::Task<std::string> VeskEngine::fileTakeBack(std::string job) {
    std::vector<std::string> texts{std::move(job)};
    co_return co_await ffiOnIsolate("VeskFileDrop", std::move(texts), 180s, "files");
}

QCoro::Task<std::string> VeskEngine::fileValues(std::string job) {
    std::vector<std::string> texts{std::move(job)};
    co_return co_await ffiOnIsolate("VeskFileValues", std::move(texts), 60s, "files");
}

std::optional<FileProgress> VeskEngine::fileProgressOf(const std::string& key) {
    return parseFileProgress(call1(lazy_.fileProgress.get(lib_), key));
}

std::optional<std::pair<std::int64_t, std::int64_t>> VeskEngine::fileProgress(const std::string& key) {
    const auto progress = fileProgressOf(key);
    if (!progress) return std::nullopt;
    return std::make_pair(progress->done, progress->total);
}

void VeskEngine::fileCancel(const std::string& key) { call1(lazy_.fileCancel.get(lib_), key); }

std::string VeskEngine::fileInit(const std::string& hosts) { return call1(lazy_.fileInit.get(lib_), hosts); }

}  // namespace zenfa
