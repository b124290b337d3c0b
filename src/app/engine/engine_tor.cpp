// Engine calls for Tor, the transport and bridges, and the knock calls of
// the helper delivery. Everything but the Tor controls and the knocks runs on
// the main thread; a missing engine function gives the fixed answer of each.
#include "app/engine/vesk_engine.h"
#include "core/runtime/trace.h"

namespace zenfa {

using namespace std::chrono_literals;

namespace {
template <typename Fn>
std::optional<Fn> lookup(const NativeLibrary& lib, const char* name) {
    try {
        return lib.function<Fn>(name);
    } catch (const SymbolLookupError&) {
        return std::nullopt;
    }
}
}  // namespace

std::string VeskEngine::bridgeStatus() {
    engine::Text0 fn;
    try {
        fn = lazy_.bridgeStatus.get(lib_);
    } catch (const SymbolLookupError&) {
        return "{}";
    }
    return call(fn);
}

std::string VeskEngine::setBridgeMode(const std::string& mode, const std::string& json) {
    engine::Text2 fn;
    try {
        fn = lazy_.setBridgeMode.get(lib_);
    } catch (const SymbolLookupError&) {
        return "error: no engine";
    }
    NativeArg m(mode), j(json);
    return strings_.take(fn(m.get(), j.get()));
}

std::string VeskEngine::restoreBridgeMode(const std::string& mode, const std::string& json) {
    engine::Text2 fn;
    try {
        fn = lazy_.restoreBridgeMode.get(lib_);
    } catch (const SymbolLookupError&) {
        return "error: no engine";
    }
    NativeArg m(mode), j(json);
    return strings_.take(fn(m.get(), j.get()));
}

std::string VeskEngine::bridgeLineChecks() {
    engine::Text0 fn;
    try {
        fn = lazy_.lineChecks.get(lib_);
    } catch (const SymbolLookupError&) {
        return "[]";
    }
    return call(fn);
}

void VeskEngine::bridgeRetry() {
    engine::Text0 fn;
    try {
        fn = lazy_.bridgeRetry.get(lib_);
    } catch (const SymbolLookupError&) {
        return;
    }
    call(fn);
}

std::vector<std::string> VeskEngine::builtinBridges() {
    std::vector<std::string> lines;
    try {
        const auto fn = lib_.function<engine::Text1>("VeskBuiltinBridges");
        const auto json = parseJsonObject(call1(fn, "obfs4"));
        if (!json) return lines;
        const auto it = json->find("lines");
        if (it == json->end() || !it->is_array()) return lines;
        for (const auto& line : *it) lines.push_back(line.is_string() ? line.get<std::string>() : dumpJson(line));
    } catch (...) {
        lines.clear();
    }
    return lines;
}

std::string VeskEngine::keep(const char* symbol) {
    const auto fn = lookup<engine::Text0>(lib_, symbol);
    if (!fn) return R"({"error":"no engine"})";
    return call(*fn);
}

std::string VeskEngine::give(const char* symbol, const std::string& text) {
    const auto fn = lookup<engine::Text1>(lib_, symbol);
    if (!fn) return "error: no engine";
    return call1(*fn, text);
}

std::string VeskEngine::bridgeCache() { return keep("VeskBridgeCache"); }
std::string VeskEngine::autoMemory() { return keep("VeskAutoMemory"); }
std::string VeskEngine::setBridgeCache(const std::string& text) { return give("VeskSetBridgeCache", text); }
std::string VeskEngine::setAutoMemory(const std::string& text) { return give("VeskSetAutoMemory", text); }

Json VeskEngine::transportState() {
    try {
        if (auto json = parseJsonObject(call(bound_.txState))) return *json;
    } catch (...) {
    }
    return Json::object();
}

std::string VeskEngine::transportMode() {
    engine::Text0 fn;
    try {
        fn = lazy_.transportMode.get(lib_);
    } catch (const SymbolLookupError&) {
        return "";
    }
    return call(fn);
}

std::string VeskEngine::setTransportMode(const std::string& mode) { return call1(bound_.setMode, mode); }

std::string VeskEngine::getStatus() { return call(bound_.getStatus); }

std::vector<std::string> VeskEngine::startSteps() {
    try {
        return splitLines(call(lazy_.startSteps.get(lib_)));
    } catch (...) {
        return {};
    }
}

bool VeskEngine::startCaught() {
    try {
        return call(lazy_.startCaught.get(lib_)) != "0";
    } catch (...) {
        return true;
    }
}

bool VeskEngine::torPaused() { return bound_.torPaused() == 1; }

std::string VeskEngine::lastReconnect() {
    try {
        return call(lazy_.lastReconnect.get(lib_));
    } catch (...) {
        return "";
    }
}

void VeskEngine::networkChanged(bool online) {
    try {
        strings_.take(lazy_.networkState.get(lib_)(online ? 1 : 0));
    } catch (...) {
    }
}

void VeskEngine::connectivitySeen(bool online) {
    try {
        strings_.take(lazy_.connectivitySeen.get(lib_)(online ? 1 : 0));
    } catch (...) {
    }
}

void VeskEngine::networkDetail(const std::string& text) {
    try {
        call1(lazy_.networkDetail.get(lib_), text);
    } catch (...) {
    }
}

void VeskEngine::checkInWindow(bool open, int ago) {
    try {
        strings_.take(lazy_.checkInWindow.get(lib_)(open ? ago + 1 : 0));
    } catch (...) {
    }
}

QCoro::Task<std::string> VeskEngine::torCtlOnIsolate(std::string symbol) {
    WorkerJob job;
    job.function = std::move(symbol);
    co_return co_await onWorker(std::move(job), 70s, "error: timeout");
}

QCoro::Task<std::string> VeskEngine::reconnectNow() { co_return co_await torCtlOnIsolate("VeskReconnectNow"); }
QCoro::Task<std::string> VeskEngine::reconnectForWait() { co_return co_await torCtlOnIsolate("VeskReconnectWaiting"); }

QCoro::Task<std::string> VeskEngine::knock(std::string function, std::vector<std::string> texts, Millis timeout) {
    try {
        co_return co_await ffiOnIsolate(std::move(function), std::move(texts), timeout, "knock");
    } catch (const std::exception& e) {
        co_return "error: " + exceptionTypeName(e);
    }
}

QCoro::Task<std::string> VeskEngine::knockRegister(std::string request) {
    std::vector<std::string> texts{std::move(request)};
    co_return co_await knock("VeskKnockRegister", std::move(texts), 100s);
}
QCoro::Task<std::string> VeskEngine::knockAddresses(std::string hiddenKeys) {
    std::vector<std::string> texts{std::move(hiddenKeys)};
    co_return co_await knock("VeskKnockAddresses", std::move(texts), 10s);
}
QCoro::Task<std::string> VeskEngine::knockCheck() {
    std::vector<std::string> texts;
    co_return co_await knock("VeskKnockCheck", std::move(texts), 100s);
}

}  // namespace zenfa
