// The joins of the running program, with the screens' own: the boot's steps
// and the contact upkeep, and the chats list's row menus acting through them
// on the current data view.
#pragma once

#include "app/wiring/host_services.h"

namespace zenfa {

class AppState;
class AppWiring;

// The row menus' actions: mute, archive and unarchive, deleting a
// conversation and moving a chat into or out of the vault. Each runs in the
// background; a failure is noted and the lists stay as they were.
void wireRowMenus(AppState& state, AppWiring& wiring);

// The requests screen's accept and the person sheet's lookups, through the
// state alive when they are used.
void wireContactScreens();

// The boot's steps, then the row menus and the contact screens.
void wireRunningApp(AppState& state, HostServices host);

}  // namespace zenfa
