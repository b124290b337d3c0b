// Uncaught errors stay silent in the running program: the toolkit's warnings
// about building, laying out and painting views print nothing, and errors of
// asynchronous work that nobody awaited count as handled.
#pragma once

#include <exception>

namespace zenfa {

// Called once at start, right after the toolkit is set up.
void quietUncaught();
bool uncaughtIsQuiet();

// Where asynchronous work that nobody awaits hands an error it could not
// handle: swallowed once quietUncaught() ran (answers true, "handled").
bool reportUncaught(std::exception_ptr error);

}  // namespace zenfa
