// The computer's answers to the platform questions the shared code asks over
// its host channels, given inside the process, and the host object behind
// those that leave or restart the process and finish a wipe.
//
// Calls on a listed channel that the answers do not know find no handler, as
// on a platform that lacks the facility.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QCoroTask>
#include <QElapsedTimer>

#include "core/util/json.h"

namespace zenfa {

// The databases the program has open, so that all of them can be closed
// before a wipe or at quit. A database that closes itself leaves the set.
class DesktopDb {
public:
    void opened(std::int64_t id, std::function<void()> close);
    void closed(std::int64_t id);
    bool isOpen(std::int64_t id) const { return open_.count(id) > 0; }
    // Closes each open database once; a close that fails still leaves the set.
    QCoro::Task<void> closeAll();

private:
    std::map<std::int64_t, std::function<void()>> open_;
};

class DesktopHost {
public:
    explicit DesktopHost(std::string dataDir);

    const std::string& dataDir() const { return dataDir_; }

    // Hooks set by the start and replaced at unlock; unset ones do nothing.
    std::function<void()> vaultDrop;
    std::function<QCoro::Task<void>()> sealForget;
    std::function<QCoro::Task<void>()> databaseClose;
    std::function<QCoro::Task<void>()> startOff;
    std::function<void()> engineFilesDestroy;
    std::function<void()> lockDown;

    // How the process ends and starts again; tests replace them.
    std::function<void(int code)> exitProcess;
    std::function<bool(const std::string& linkNext)> startAgain;

    // Free space is not measured on the computer.
    std::optional<std::int64_t> freeBytes() const { return std::nullopt; }
    // The system's uptime from "/proc/uptime", rounded; 0 when it cannot be read.
    static std::int64_t uptimeMs(const std::string& uptimeFile = "/proc/uptime");
    std::int64_t processUptimeMs() const { return clock_.elapsed(); }

    void exit(int code);
    void relaunch();
    void relaunchLink();
    // Drops the vault and the account's secret, removes autostart, closes the
    // databases and the engine's files, empties the data folder and ends the
    // process (relaunching into linking first when `link`). Every step drops
    // its own errors; a hook that hangs is waited for only so long.
    QCoro::Task<void> wipe(bool link);

    // Waits for the hooks (tests shorten them).
    std::chrono::milliseconds sealForgetLimit{5000}, startOffLimit{3000}, databaseCloseLimit{3000};

private:
    std::string dataDir_;
    QElapsedTimer clock_;
};

// Registers the in-process answers of the platform and tools channels, and
// the refusal of the secure key store's channel, on the channel registry.
void installDesktopAnswers(DesktopHost& host);

// The file at `path` as a picked file: "uri", "name", "size" and "inPlace"; none when missing.
std::optional<Json> pickedAt(const std::string& path);

inline constexpr const char* kPlatformChannel = "vesk/platform";
inline constexpr const char* kToolsChannel = "vesk/tools";
inline constexpr const char* kKeyStoreChannel = "vesk/secure_storage";

// A platform error as the channel's caller sees it: a code and a message.
class PlatformError : public std::runtime_error {
public:
    PlatformError(std::string code, const std::string& message) : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

}  // namespace zenfa
