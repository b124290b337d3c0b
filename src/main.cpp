// The desktop program: starts the trace, the application state and the root
// view, whose gates ask for the boot.
#include <QApplication>

#include <sodium.h>

#include <memory>

#include "app/lock/within.h"
#include "core/runtime/data_folder.h"
#include "core/runtime/trace.h"
#include "screens/root/root_start.h"
#include "screens/root/vesk_app.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zenfa"));
    if (sodium_init() < 0) return 1;

    const std::string dataDir = zenfa::desktopDataDir();
    zenfa::makeDataFolder(dataDir);
    zenfa::startTrace(dataDir);
    zenfa::trace("start");

    std::unique_ptr<zenfa::VeskApp> window;
    auto run = [](std::string dataDir, std::unique_ptr<zenfa::VeskApp>& window) -> QCoro::Task<> {
        zenfa::RootStart start;
        start.app.folders = zenfa::computerFolders(dataDir);
        auto opening = zenfa::bootApp(std::move(start));
        window.reset(co_await std::move(opening));
    };
    zenfa::runDetached(run(dataDir, window), [](std::exception_ptr e) {
        zenfa::trace(zenfa::failureNote("start", "root view not opened", e));
    });
    const int code = app.exec();
    window.reset();
    zenfa::trace("exit");
    return code;
}
