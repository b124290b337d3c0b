// Small process-wide switches that callers set: engine logging and whether
// the app is in front. Atomic, so any thread may read or set them.
#pragma once

namespace vesk {

void setDebugLogging(bool on);
bool debugLogging();

void setAppInFront(bool inFront);
bool appInFront();

}  // namespace vesk
