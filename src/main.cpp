// The desktop program: the start road claims the data folder and asks for the
// vault passphrase; once the vault and the sealed storage are open it boots
// the application state and shows the root view with its gates.
#include "app/lock/lock_state.h"
#include "app/state/app_state.h"
#include "app/wiring/app_wiring.h"
#include "desktop/host/desktop_services.h"
#include "desktop/start/desktop_start.h"
#include "screens/chat/chat_page.h"
#include "screens/home/home_screen.h"
#include "screens/lock/lock_layer.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/root/root_gates.h"
#include "screens/root/root_start.h"
#include "screens/root/vesk_app.h"

int main(int argc, char** argv) {
    // The app lock's layer wraps the whole program, under the root's link gate.
    zenfa::rootScreens().lockLayer = [](QWidget* child, QWidget* parent) -> QWidget* {
        return new zenfa::LockGate(child, zenfa::LockGate::Parts::of(zenfa::lockState()), parent);
    };
    zenfa::rootScreens().home = [](QWidget* parent) -> QWidget* {
        return new zenfa::home::HomeScreen(zenfa::AppState::global(), parent);
    };
    zenfa::rootScreens().onboarding = [](QWidget* parent) { return zenfa::makeOnboarding(parent); };
    zenfa::DesktopStartHooks hooks;
    hooks.main = []() -> QCoro::Task<void> {
        zenfa::DesktopStart* start = zenfa::DesktopStart::current();
        zenfa::RootStart root;
        root.app.folders = zenfa::computerFolders(start->dataDir());
        root.showWindow = false;  // the start's own window holds the root view
        root.wire = [start](zenfa::AppState& state) {
            zenfa::productionBootSteps(state, zenfa::desktopServices(start->toasts()));
            zenfa::useChatPages(state);
        };
        auto opening = zenfa::bootApp(std::move(root));
        zenfa::VeskApp* app = co_await std::move(opening);
        start->runRoot(app);
    };
    return zenfa::desktopMain(argc, argv, std::move(hooks));
}
