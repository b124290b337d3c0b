#include "core/runtime/trace.h"
#include "core/runtime/trace_error.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <typeinfo>
#include <vector>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif
#if defined(__GLIBC__)
#include <execinfo.h>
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

namespace {
std::terminate_handler gPreviousTerminate = nullptr;

// The stack of the current thread as text, one frame a line, as far as the
// platform can tell it.
std::string currentStack() {
    std::string text;
#if defined(__GLIBC__)
    void* frames[48];
    const int n = backtrace(frames, 48);
    char** names = backtrace_symbols(frames, n);
    if (!names) return text;
    for (int i = 0; i < n; ++i) {
        std::string line = names[i];
        // "binary(mangled+0x12) [0x...]": the demangled function says whose code it is.
        const auto open = line.find('('), plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            int status = 0;
            char* plain =
                abi::__cxa_demangle(line.substr(open + 1, plus - open - 1).c_str(), nullptr, nullptr, &status);
            if (status == 0 && plain) line = plain;
            std::free(plain);
        }
        text += "#" + std::to_string(i) + "  " + line + "\n";
    }
    std::free(names);
#endif
    return text;
}

void onTerminate() {
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            traceError("uncaught", e, currentStack());
        } catch (...) {
            trace("uncaught failed: unknown at " + stackSummary(currentStack()));
        }
    }
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}

void traceUncaught() {
    static std::once_flag chained;
    std::call_once(chained, [] { gPreviousTerminate = std::set_terminate(onTerminate); });
}
}  // namespace

void traceTo(const std::string& path) {
    {
        std::lock_guard lock(traceMutex);
        tracePath = path;
    }
    trace("start windows");
    traceUncaught();
}

void stopTrace() {
    std::lock_guard lock(traceMutex);
    tracePath.reset();
}

std::optional<std::string> traceFile() {
    std::lock_guard lock(traceMutex);
    return tracePath;
}

std::optional<std::string> traceDir() {
    std::optional<std::string> file = traceFile();
    if (!file) return std::nullopt;
    const auto slash = file->find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : file->substr(0, slash);
}

bool engineLogWanted() { return traceWanted(); }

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
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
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

std::string exceptionTypeName(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return exceptionTypeName(e);
    } catch (...) {
    }
    return "unknown";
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

std::string stackSummary(std::string_view stack, std::string_view ownMark) {
    constexpr int kLines = 6;
    std::vector<std::string> kept;
    std::size_t at = 0;
    while (at <= stack.size() && static_cast<int>(kept.size()) < kLines) {
        std::size_t end = stack.find('\n', at);
        if (end == std::string_view::npos) end = stack.size();
        std::string_view line = stack.substr(at, end - at);
        at = end + 1;
        if (line.find(ownMark) == std::string_view::npos) continue;
        auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
        std::size_t from = 0;
        while (from < line.size() && isBlank(line[from])) ++from;
        if (from < line.size() && line[from] == '#') {
            std::size_t digits = from + 1;
            while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
            if (digits > from + 1) from = digits;
        }
        while (from < line.size() && isBlank(line[from])) ++from;
        std::size_t to = line.size();
        while (to > from && isBlank(line[to - 1])) --to;
        kept.emplace_back(line.substr(from, to - from));
    }
    std::string out;
    for (const auto& line : kept) {
        if (!out.empty()) out += " | ";
        out += line;
    }
    return out;
}

void traceError(std::string_view area, const std::exception& error, std::string_view stack) {
    if (!traceFile()) return;
    trace(std::string(area) + " failed: " + exceptionTypeName(error) + " at " + stackSummary(stack));
}

}  // namespace zenfa
