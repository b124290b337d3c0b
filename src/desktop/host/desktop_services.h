// The computer's services handed to the running state: the connection kinds
// from the routing tables, and the toasts' taps and cancels.
#pragma once

#include "app/wiring/host_services.h"

namespace zenfa {

class QuietLinuxNotifications;

// The services over the one connectivity watch of the process and `toasts` (none: no toasts).
HostServices desktopServices(QuietLinuxNotifications* toasts);

}  // namespace zenfa
