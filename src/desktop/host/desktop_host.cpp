#include "desktop/host/desktop_host.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "app/lock/within.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "desktop/start/folder_claim.h"
#include "desktop/wipe/data_wipe.h"

namespace zenfa {

namespace fs = std::filesystem;

void DesktopDb::opened(std::int64_t id, std::function<void()> close) { open_[id] = std::move(close); }

void DesktopDb::closed(std::int64_t id) { open_.erase(id); }

QCoro::Task<void> DesktopDb::closeAll() {
    const auto open = open_;
    for (const auto& [id, close] : open) {
        open_.erase(id);
        try {
            if (close) close();
        } catch (...) {
        }
    }
    co_return;
}

DesktopHost::DesktopHost(std::string dataDir) : dataDir_(std::move(dataDir)) {
    clock_.start();
    exitProcess = [](int code) { std::_Exit(code); };
    startAgain = [](const std::string& linkNext) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLinkNextVar), QString::fromStdString(linkNext));
        QProcess process;
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--reopen")});
        process.setProcessEnvironment(env);
        return process.startDetached();
    };
}

std::int64_t DesktopHost::uptimeMs(const std::string& uptimeFile) {
    std::ifstream in(uptimeFile);
    std::string first;
    if (!(in >> first)) return 0;
    char* end = nullptr;
    const double seconds = std::strtod(first.c_str(), &end);
    if (end == first.c_str() || *end != '\0' || !std::isfinite(seconds)) return 0;
    return std::llround(seconds * 1000.0);
}

void DesktopHost::exit(int code) {
    trace("exit " + std::to_string(code));
    exitProcess(code);
}

void DesktopHost::relaunch() {
    trace("reopen asked");
    try {
        startAgain("");
    } catch (...) {
    }
}

void DesktopHost::relaunchLink() {
    try {
        startAgain("1");
    } catch (...) {
    }
}

QCoro::Task<void> DesktopHost::wipe(bool link) {
    try {
        if (vaultDrop) vaultDrop();
    } catch (...) {
    }
    auto bounded = [](const std::function<QCoro::Task<void>()>& hook, std::chrono::milliseconds limit) -> QCoro::Task<void> {
        if (!hook) co_return;
        try {
            std::function<void(std::exception_ptr)> quiet = [](std::exception_ptr) {};
            auto within = awaitWithin(hook(), Millis(limit.count()), std::move(quiet));
            co_await std::move(within);
        } catch (...) {
        }
    };
    co_await bounded(sealForget, sealForgetLimit);
    co_await bounded(startOff, startOffLimit);
    co_await bounded(databaseClose, databaseCloseLimit);
    try {
        if (engineFilesDestroy) engineFilesDestroy();
    } catch (...) {
    }
    try {
        clearDataDir(dataDir_, kKeptAtStart);
    } catch (...) {
    }
    if (link) relaunchLink();
    trace("exit after wipe");
    exit(0);
}

std::optional<Json> pickedAt(const std::string& path) {
    std::error_code ec;
    const fs::path p(std::u8string(path.begin(), path.end()));
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    const auto size = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    const auto name = p.filename().u8string();
    return Json{{"uri", path}, {"name", std::string(name.begin(), name.end())}, {"size", std::int64_t(size)},
                {"inPlace", true}};
}

namespace {

std::string argText(const Json& arguments, const char* name) {
    if (!arguments.is_object() || !arguments.contains(name)) return "";
    const Json& v = arguments[name];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    return v.dump();
}

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void installDesktopAnswers(DesktopHost& host) {
    auto& channels = ChannelRegistry::instance();
    const auto answer = [&channels](const char* channel, const char* method, ChannelRegistry::Handler h) {
        channels.handle(channel, method, std::move(h));
    };
    const auto constant = [&answer](const char* channel, std::initializer_list<const char*> methods, Json value) {
        for (const char* m : methods) answer(channel, m, [value](const Json&) { return value; });
    };

    // Platform answers.
    answer(kPlatformChannel, "reopen", [&host](const Json&) {
        runDetached([](DesktopHost& host) -> QCoro::Task<void> {
            try {
                if (host.lockDown) host.lockDown();
            } catch (...) {
            }
            host.relaunch();
            host.exit(0);
            co_return;
        }(host));
        return Json();
    });
    answer(kPlatformChannel, "wipe", [&host](const Json& arguments) {
        const bool link = arguments.is_object() && arguments.contains("link") && arguments["link"].is_boolean() &&
                          arguments["link"].get<bool>();
        runDetached(host.wipe(link));
        return Json(true);
    });
    constant(kPlatformChannel, {"openFile"}, "refused");
    constant(kPlatformChannel, {"askNotifications", "lastExit"}, Json());
    constant(kPlatformChannel, {"notificationsEnabled", "isBatteryExempt", "applyDeliveryMode"}, true);
    constant(kPlatformChannel,
             {"photoPickerReady", "setSecure", "setRecentsHidden", "appIconSet", "openNotificationSettings",
              "openWifiSettings", "openAutostartSettings"},
             false);
    answer(kPlatformChannel, "uptimeMs", [](const Json&) { return Json(DesktopHost::uptimeMs()); });
    constant(kPlatformChannel, {"bootCount"}, -1);
    answer(kPlatformChannel, "bootedAtMs", [](const Json&) { return Json(nowMs() - DesktopHost::uptimeMs()); });
    answer(kPlatformChannel, "processUptimeMs", [&host](const Json&) { return Json(host.processUptimeMs()); });

    // Tools answers.
    constant(kToolsChannel,
             {"takeSharedFiles", "takeSharedText", "seenSharedFiles", "dropSharedFiles", "seenSharedText",
              "dropSharedText", "sweep", "cancelCopy"},
             Json());
    answer(kToolsChannel, "freeBytes", [&host](const Json&) { return Json(host.freeBytes().value_or(-1)); });
    answer(kToolsChannel, "copyIn", [](const Json& arguments) {
        const std::string uri = argText(arguments, "uri");
        std::error_code ec;
        if (uri.empty() || !fs::is_regular_file(fs::path(std::u8string(uri.begin(), uri.end())), ec))
            throw PlatformError("read", "no file at the given place");
        return Json(uri);
    });

    // The key store of the computer is the vault: code that still asks the
    // platform's store learns at once that it must not.
    for (const char* method : {"read", "write", "delete", "readAll", "deleteAll", "containsKey"})
        answer(kKeyStoreChannel, method, [](const Json&) -> Json {
            throw PlatformError("desktop", "secrets live in the vault on desktop");
        });
}

}  // namespace zenfa
