#include "screens/root/root_start.h"

#include "app/state/app_state.h"
#include "app/state/app_state_boot.h"
#include "core/fs/file_system.h"
#include "screens/root/root_notif.h"
#include "screens/root/vesk_app.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

AppFolders computerFolders(const std::string& dataDir) {
    AppFolders folders{joinPath(dataDir, "docs"), joinPath(dataDir, "support"), joinPath(dataDir, "tmp")};
    auto fs = files();
    for (const auto& folder : {folders.documents, folders.support, folders.temp}) {
        try {
            fs.makeFolders(folder);
        } catch (const std::exception&) {
            // Met again when the folder is used.
        }
    }
    return folders;
}

QCoro::Task<VeskApp*> bootApp(RootStart start) {
    auto starting = startApp(std::move(start.app));
    AppState* state = co_await std::move(starting);
    if (start.wire) start.wire(*state);
    state->boot().steps().toast = [](const std::string& text) {
        showVeskToastAnywhere(QString::fromStdString(text));
    };
    installNotifDoors();
    auto* window = new VeskApp(*state);
    QObject::connect(window, &VeskApp::firstFrame, window,
                     [open = start.openFromNotif ? start.openFromNotif : std::function<void()>(openFromNotif)] { open(); },
                     Qt::SingleShotConnection);
    if (start.showWindow) window->show();
    co_return window;
}

}  // namespace zenfa
