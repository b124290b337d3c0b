// How arrivals reach the user in the running program: which chat is on
// screen, the screenshot rule that keeps a chat's content out of
// notifications, the in-app banner (shown only while the program is in front,
// unlocked, not quiet, not checking its link, and on the vault side the lock
// shows) and the host's system notifications, withdrawn for a chat when its
// rule starts to hold, when it is cleared and, for the vault's chats, when
// the vault closes.
#pragma once

#include "app/wiring/host_services.h"

namespace zenfa {

class AppState;

void wireNotices(AppState& state, const HostServices& host);

}  // namespace zenfa
