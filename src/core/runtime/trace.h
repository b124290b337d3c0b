// Opt-in diagnostic trace: with ZENFA_TRACE exactly "1", notes are appended
// one per line to "trace.txt" in the data folder as the local time in ISO 8601
// (milliseconds, and microseconds when not zero), a blank and the text.
// Notes name steps and outcomes, never contents or secrets. Writing a note
// never fails the caller; any error is dropped. Safe from any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zenfa {

// ZENFA_TRACE is exactly "1".
bool traceWanted();
// Starts tracing into "<dataFolder>/trace.txt" when it is wanted; else nothing.
void startTrace(const std::string& dataFolder);
// Traces into `path` from now on, whatever the environment says.
void traceTo(const std::string& path);
void stopTrace();
// The trace file while tracing.
std::optional<std::string> traceFile();

void trace(std::string_view text);

// The note of a background step that failed and was skipped:
// "area: what was not done [ExceptionType]".
std::string failureNote(std::string_view area, std::string_view notDone, const std::exception& error);
std::string failureNote(std::string_view area, std::string_view notDone, std::exception_ptr error);
void traceFailure(std::string_view area, std::string_view notDone, const std::exception& error);

// The unqualified type name of an exception object ("FileError").
std::string exceptionTypeName(const std::exception& error);
// The same of a caught exception; "unknown" for one that is no std::exception.
std::string exceptionTypeName(std::exception_ptr error);

// Local time of `microsSinceEpoch` as "2026-12-16T21:33:36.123" plus three
// more digits when the microseconds are not zero.
std::string isoLocalTime(std::int64_t microsSinceEpoch);

}  // namespace zenfa
