#include "core/runtime/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "core/fs/file_system.h"

namespace zenfa {

namespace {
std::mutex traceMutex;
std::optional<std::string> tracePath;

// The trace is a plain diagnostic file: it goes to disk as written, never
// through the sealed file system that may be installed after unlock.
PlainFileSystem& traceFiles() {
    static PlainFileSystem plain;
    return plain;
}
}  // namespace

bool traceWanted() {
    const char* value = std::getenv("ZENFA_TRACE");
    return value && std::string_view(value) == "1";
}

void startTrace(const std::string& dataFolder) {
    if (traceWanted()) traceTo(joinPath(dataFolder, "trace.txt"));
}

void traceTo(const std::string& path) {
    std::lock_guard lock(traceMutex);
    tracePath = path;
}

void stopTrace() {
    std::lock_guard lock(traceMutex);
    tracePath.reset();
}

std::optional<std::string> traceFile() {
    std::lock_guard lock(traceMutex);
    return tracePath;
}

std::string isoLocalTime(std::int64_t micros) {
    std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::int64_t fraction = micros % 1'000'000;
    if (fraction < 0) {
        fraction += 1'000'000;
        seconds -= 1;
    }
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(text, n);
    char frac[12];
    if (fraction % 1000 == 0) {
        std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(fraction / 1000));
    } else {
        std::snprintf(frac, sizeof frac, ".%06d", static_cast<int>(fraction));
    }
    return out + frac;
}

void trace(std::string_view text) {
    std::lock_guard lock(traceMutex);
    if (!tracePath) return;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    std::string line = isoLocalTime(micros);
    line += ' ';
    line += text;
    line += '\n';
    try {
        traceFiles().append(*tracePath, asBytes(line));
    } catch (...) {
        // A trace that cannot be written is not worth failing anything for.
    }
}

std::string exceptionTypeName(const std::exception& error) {
    const char* raw = typeid(error).name();
    std::string name = raw;
#if defined(__GNUG__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    std::free(demangled);
#endif
    // "class zenfa::FileError" on MSVC, "zenfa::FileError" elsewhere.
    if (auto blank = name.rfind(' '); blank != std::string::npos) name = name.substr(blank + 1);
    if (auto colons = name.rfind("::"); colons != std::string::npos) name = name.substr(colons + 2);
    return name;
}

std::string failureNote(std::string_view area, std::string_view notDone, const std::exception& error) {
    std::string note(area);
    note += ": ";
    note += notDone;
    note += " [";
    note += exceptionTypeName(error);
    note += ']';
    return note;
}

std::string failureNote(std::string_view area, std::string_view notDone, std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureNote(area, notDone, e);
    } catch (...) {
    }
    return std::string(area) + ": " + std::string(notDone) + " [unknown]";
}

void traceFailure(std::string_view area, std::string_view notDone, const std::exception& error) {
    if (traceFile()) trace(failureNote(area, notDone, error));
}

}  // namespace zenfa
