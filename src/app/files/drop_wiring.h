// Joins the drops to the boot: at start the fetches an earlier run left are
// sealed, the waits rebuilt, and a pass over the fetch queue runs every 20 s.
#pragma once

namespace zenfa {

class AppState;
struct BootSteps;

void wireFileDrops(AppState& state, BootSteps& steps);

}  // namespace zenfa
