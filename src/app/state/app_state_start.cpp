#include "app/state/app_state_start.h"

#include <memory>

#include "app/lock/lock_state.h"
#include "app/lock/shredding.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/state/app_state.h"
#include "core/fs/file_system.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "l10n/app_locale.h"
#include "l10n/desktop_flag.h"

namespace zenfa {

namespace {

QCoro::Task<> noted(QCoro::Task<> task, std::string area, std::string notDone) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        traceFailure(area, notDone, e);
    }
}

bool voiceLeftover(const std::string& name) {
    return name.size() >= 7 && name.rfind("vn_", 0) == 0 && name.compare(name.size() - 4, 4, ".wav") == 0;
}

// The lock state learns what it needs of the application state.
void wireLockState(AppState& state) {
    try {
        LockState& lock = lockState();
        lock.containersOpened = [&state]() -> QCoro::Task<> {
            Completer opened = state.containersOpened;
            co_await opened;
        };
        lock.tellEngineDecoy = state.tellEngineDecoy;
        lock.pickerCopiesSweep = [] { return dropOpenCopies(); };
        QObject::connect(&lock, &LockState::changed, &state, [&state, &lock] {
            state.setLocked(lock.countsLocked());
            state.notifyListeners();
        });
        runDetached(lock.load(), [](std::exception_ptr e) { trace(failureNote("lock", "state not loaded", e)); });
    } catch (const std::exception& e) {
        // Without the engine there is no lock state; the boot shows the failure.
        traceFailure("lock", "state not made", e);
    }
}

}  // namespace

AppState& appState() {
    // Made once and never disposed: it lives until the process ends.
    static AppState* const state = new AppState();
    return *state;
}

QCoro::Task<> numberedNames(std::string documents) {
    auto moving = noted(moveToNumberedNames(std::move(documents)), "names", "not moved");
    co_await std::move(moving);
}

QCoro::Task<> sweepContainersAtStart() {
    try {
        auto listing = listedContainers();
        std::set<std::string> listed = co_await std::move(listing);
        auto kept = pinTableKept();
        const bool table = co_await std::move(kept);
        auto sweeping = sweepContainers(std::move(listed), table);
        co_await std::move(sweeping);
    } catch (const std::exception& e) {
        traceFailure("containers", "not swept", e);
    }
}

QCoro::Task<> sweepVoiceLeftovers(std::string folder) {
    auto sweeping = runOnWorker([folder]() {
        auto fs = files();
        if (!fs.exists(folder)) return true;
        for (const std::string& name : fs.list(folder)) {
            if (!voiceLeftover(name)) continue;
            const std::string path = joinPath(folder, name);
            try {
                if (fs.isDirectory(path)) continue;
                shredFileWith(fs, path);
            } catch (const std::exception& e) {
                traceFailure("voice", "leftover not shredded", e);
            }
        }
        return true;
    });
    co_await std::move(sweeping);
}

QCoro::Task<> sweepPlaintextLeftovers(std::string temp, std::function<QCoro::Task<>()> more) {
    auto voice = noted(sweepVoiceLeftovers(temp), "voice", "leftovers not swept");
    co_await std::move(voice);
    auto wiped = noted(sweepWipeLeftovers(), "wipe", "leftovers not swept");
    co_await std::move(wiped);
    if (more) {
        auto rest = noted(more(), "start", "leftovers not swept");
        co_await std::move(rest);
    }
}

DrainArgs drainArgsOf(const Json& arguments) {
    DrainArgs out;
    if (!arguments.is_object()) return out;
    if (auto ago = arguments.find("ago"); ago != arguments.end() && ago->is_number_integer())
        out.ago = ago->get<std::int64_t>();
    if (auto why = arguments.find("why"); why != arguments.end() && why->is_string() && why->get<std::string>() == "push")
        out.why = "push";
    if (auto up = arguments.find("up"); up != arguments.end() && up->is_boolean()) out.up = up->get<bool>();
    return out;
}

QCoro::Task<AppState*> startApp(AppStart start) {
    setAppFolders(start.folders);
    setDocumentsFolder(start.folders.documents);
    setComputerBuild(start.computer);
    if (start.computer && !desktopFlag()) setDesktopFlag(true);

    auto names = numberedNames(start.folders.documents);
    co_await std::move(names);

    AppState& state = appState();
    wireLockState(state);

    runDetached(sweepPlaintextLeftovers(start.folders.temp, start.moreLeftovers),
                [](std::exception_ptr e) { trace(failureNote("start", "leftovers not swept", e)); });

    auto drainNow = start.drainNow;
    ChannelRegistry::instance().handle("vesk/job", "drain", [drainNow](const Json& arguments) -> Json {
        const DrainArgs args = drainArgsOf(arguments);
        if (!drainNow) return nullptr;
        const auto answer = drainNow(args.ago, args.up, args.why);
        return answer ? Json(*answer) : Json(nullptr);
    });

    auto locale = noted(loadAppLocale(), "locale", "not loaded");
    co_await std::move(locale);
    co_return &state;
}

}  // namespace zenfa
