// Waits of the application state: the one-shot completer that coroutines
// await (shared with the data view).
#pragma once

#include "app/session/completer.h"
