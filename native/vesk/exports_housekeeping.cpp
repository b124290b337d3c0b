// Exports: releasing results, the version, memory figures, logging, the
// front flag and the crash trace.
#include "debug_log.h"
#include "engine_flags.h"
#include "export.h"
#include "mem_stats.h"
#include "result_text.h"

using namespace vesk;

VESK_EXPORT void VeskFree(char* text) { releaseResult(text); }

VESK_EXPORT char* VeskVersion() { return resultText("vesk 0.1.0"); }

VESK_EXPORT char* VeskMemStats() { return resultText(memStatsJson()); }

VESK_EXPORT void VeskSetDebug(std::int32_t on) {
  setDebugLogging(on != 0);
  debugNote("debug", on != 0 ? "on" : "off");
}

VESK_EXPORT char* VeskAppFront(std::int32_t inFront) {
  setAppInFront(inFront != 0);
  return resultText("ok");
}

VESK_EXPORT char* VeskTraceCrash(const char* /*path*/) { return notBuiltText("crash trace"); }
