// Trace notes about errors: the line of an error with its stack summary, the
// note of an uncaught error before the process ends, and where the engine
// writes its own notes while tracing. Like every trace note, nothing of an
// error's message is written.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zenfa {

// The folder of the trace file while tracing (the engine writes its crash
// notes beside it).
std::optional<std::string> traceDir();
// The engine keeps a log of its own when tracing is wanted.
bool engineLogWanted();

// While tracing: "<area> failed: <ExceptionType> at <stack summary>".
void traceError(std::string_view area, const std::exception& error, std::string_view stack);
// The summary of a stack trace's text: its lines that name the program's own
// code (`ownMark`), the first 6, each without its leading frame number
// ("#12  "), trimmed, joined with " | ".
std::string stackSummary(std::string_view stack, std::string_view ownMark = "zenfa::");

}  // namespace zenfa
