// Joins the drops to the boot and the session: at start the fetches an
// earlier run left are sealed, the waits rebuilt, and a pass over the fetch
// queue runs every 20 s; the engine gets the drop hosts of the preferences;
// when the vault is shown its left fetches are sealed, its waits shown and a
// pass run, and when it shuts its running fetch stops; a pass also runs when
// everyday sending resumes after a hold.
#pragma once

namespace zenfa {

class AppState;
struct BootSteps;

void wireFileDrops(AppState& state, BootSteps& steps);

}  // namespace zenfa
