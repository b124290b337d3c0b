// Waiting for a page's route to finish coming in, never longer than 900 ms.
#pragma once

#include <functional>

#include "widgets/motion/page_route.h"

namespace zenfa::motion {

// Calls `done` once: at once when the route is not shown or already in; when
// it is fully in or went away before that; or after 900 ms at the latest.
// The caller checks that its page is still shown before it loads.
void routeSettled(PageStackView* view, Route* route, std::function<void()> done);

}  // namespace zenfa::motion
