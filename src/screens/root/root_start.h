// What the program runs once the computer's start (folder claim, vault
// unlock) is done: the application state's start, then the root view.
#pragma once

#include <functional>

#include <QCoroTask>

#include "app/state/app_state_start.h"

namespace zenfa {

class AppState;
class VeskApp;

struct RootStart {
    AppStart app;
    bool showWindow = true;
    // Joins the program's parts to the state before its boot is asked for.
    std::function<void(AppState&)> wire;
    // After the first frame: opens a chat from a notification that started
    // the program (`openFromNotif` unless another is given).
    std::function<void()> openFromNotif;
};

// Starts the application state and opens the root view; answers the window
// (owned by the caller). The boot is asked for by the root view's gates.
QCoro::Task<VeskApp*> bootApp(RootStart start);

// The folders of the computer inside the data folder: "docs", "support" and "tmp".
AppFolders computerFolders(const std::string& dataDir);

}  // namespace zenfa
