#include "desktop/start/desktop_start.h"

#include <chrono>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <sodium.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/within.h"
#include "app/state/app_state_boot.h"
#include "core/fs/file_system.h"
#include "core/runtime/main_thread.h"
#include "core/runtime/trace.h"
#include "desktop/host/session_lock.h"
#include "desktop/sealed/native_copies.h"
#include "desktop/sealed/sealed_setup.h"
#include "desktop/store/desk_sound.h"
#include "desktop/wipe/data_wipe.h"
#include "l10n/desktop_flag.h"
#include "screens/desktop/desktop_lock_screen.h"
#include "screens/desktop/desktop_stop_page.h"
#include "widgets/theme/vesk_fonts.h"

namespace zenfa {

namespace {

DesktopStart* gStart = nullptr;

// The program's one window; closing it keeps the program in the tray when
// the tray is on, else ends it.
class DeskWindow final : public QWidget {
public:
    explicit DeskWindow(std::function<bool()> keepRunning) : keepRunning_(std::move(keepRunning)) {
        setWindowTitle(QStringLiteral("Zenfa"));
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 0, 0, 0);
        resize(960, 680);
    }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (keepRunning_ && keepRunning_()) {
            e->ignore();
            hide();
            return;
        }
        QWidget::closeEvent(e);
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    }

private:
    std::function<bool()> keepRunning_;
};

constexpr const char* kSweepAreas[] = {"", "_k2", "_k3", "_k4", "*"};

}  // namespace

// The preferences live on the main thread; calls from workers are carried
// out there (with copies: a call that timed out may still run later).
std::optional<std::string> VaultPrefStore::read(const std::string& key) {
    const PrefMap all = callOnMainThread([this] { return prefs_.getAll(); });
    auto found = all.find(VaultPrefs::kPrefix + key);
    if (found == all.end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    return std::nullopt;
}

void VaultPrefStore::write(const std::string& key, const std::string& value) {
    callOnMainThread([this, key = VaultPrefs::kPrefix + key, value] {
        runDetached(
            [](VaultPrefs& prefs, std::string key, std::string value) -> QCoro::Task<void> {
                co_await prefs.setValue(std::move(key), PrefValue(std::move(value)));
            }(prefs_, key, value),
            [](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& error) {
                    traceFailure("prefs", "a setting was not kept", error);
                }
            });
    });
}

void VaultPrefStore::remove(const std::string& key) {
    callOnMainThread([this, key = VaultPrefs::kPrefix + key] {
        runDetached(
            [](VaultPrefs& prefs, std::string key) -> QCoro::Task<void> { co_await prefs.remove(std::move(key)); }(
                prefs_, key),
            [](std::exception_ptr) {});
    });
}

std::vector<std::string> VaultPrefStore::keys() {
    std::vector<std::string> keys;
    const std::string prefix = VaultPrefs::kPrefix;
    for (const auto& [key, value] : callOnMainThread([this] { return prefs_.getAll(); }))
        if (key.rfind(prefix, 0) == 0 && std::holds_alternative<std::string>(value)) keys.push_back(key.substr(prefix.size()));
    return keys;
}

void assertVaultOnly() {
    const bool keys = dynamic_cast<VaultStorage*>(&keyStore()) != nullptr;
    const bool prefs = dynamic_cast<VaultPrefStore*>(preferencesStore().get()) != nullptr;
    if (!keys || !prefs) throw std::logic_error("desktop storage is not the vault");
}

DesktopStart::DesktopStart(DesktopStartHooks hooks) : hooks_(std::move(hooks)) { gStart = this; }

DesktopStart::~DesktopStart() {
    if (gStart != this) return;
    gStart = nullptr;
    if (engineFiles_) {
        engineStartHook() = nullptr;
        engineDirHook() = nullptr;
    }
}

DesktopStart* DesktopStart::current() { return gStart; }

void DesktopStart::runRoot(QWidget* page) {
    if (!window_) {
        window_ = std::make_unique<DeskWindow>([this] { return unlockedOnce_ && run_ && run_->trayOn(); });
    }
    const auto began = std::chrono::steady_clock::now();
    QWidget* before = std::exchange(root_, page);
    window_->layout()->addWidget(page);
    if (before) {
        before->hide();
        before->deleteLater();
    }
    page->setFocus();
    // A hidden start (at sign-in) keeps the window closed until the tray opens it.
    if (!hooks_.hidden) window_->show();
    trace(std::string("root ") + (page->metaObject() ? page->metaObject()->className() : "view"));
    QTimer::singleShot(0, page, [began] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
        trace("root drawn +" + std::to_string(ms.count()) + "ms");
    });
}

void DesktopStart::showWindow() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->activateWindow();
}

QCoro::Task<void> DesktopStart::start() {
    setDesktopFlag(true);
    setComputerBuild(true);
    dataDir_ = hooks_.dataDir ? *hooks_.dataDir : deskDataDir();

    claimDataFolder(dataDir_);
    stop_ = claimFolder();
    if (stop_) {
        runRoot(new DesktopStopPage(*stop_));
        co_return;
    }
    startTrace(dataDir_);
    trace("start");

    linkNext_ = linkAsked(dataDir_);
    try {
        clearWithoutVault(dataDir_);
    } catch (const std::exception& e) {
        traceFailure("start", "leftovers were not cleared", e);
    }

    db_ = std::make_unique<DesktopDb>();
    host_ = std::make_unique<DesktopHost>(dataDir_);
    installDesktopAnswers(*host_);

    paths_ = std::make_unique<DesktopPaths>(dataDir_);
    vault_ = std::make_unique<DesktopVault>(joinPath(dataDir_, "vault.kv"));
    seal_ = hooks_.seal ? hooks_.seal() : makeSystemSeal();

    host_->vaultDrop = [this] { vault_->destroy(); };
    host_->sealForget = [this]() -> QCoro::Task<void> {
        if (seal_) co_await vault_->forgetSystem(*seal_);
    };
    host_->databaseClose = [this] { return db_->closeAll(); };
    host_->startOff = []() -> QCoro::Task<void> {
        startOffHere();
        co_return;
    };

    wipeHooks().vault = [this]() -> QCoro::Task<void> {
        try {
            if (host_->vaultDrop) host_->vaultDrop();
        } catch (...) {
        }
        if (!host_->sealForget) co_return;
        std::function<void(std::exception_ptr)> quiet = [](std::exception_ptr) {};
        auto within = awaitWithin(host_->sealForget(), Millis(5000), std::move(quiet));
        co_await std::move(within);
    };
    wipeHooks().databases = [this]() -> QCoro::Task<void> {
        if (!host_->databaseClose) co_return;
        std::function<void(std::exception_ptr)> quiet = [](std::exception_ptr) {};
        auto within = awaitWithin(host_->databaseClose(), Millis(3000), std::move(quiet));
        co_await std::move(within);
    };

    computerLock_ = std::make_unique<DesktopComputerLock>(*vault_, seal_ && seal_->works() ? seal_.get() : nullptr);
    installKeyStore(std::make_shared<VaultStorage>(*vault_));
    installPreferencesStore(std::make_shared<VaultPrefStore>(*vault_));

    toasts_ = std::make_unique<QuietLinuxNotifications>();
    toasts_->initialize([this](const ToastResponse&) { showWindow(); });

    assertVaultOnly();

    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [this] { ending(); });

    SessionLock::instance().watch();
    runDetached(readSessionLock(), [](std::exception_ptr) {});

    clearFolder(joinPath(dataDir_, "tmp"), {joinPath(joinPath(joinPath(dataDir_, "tmp"), "engine"), "tor")});

    tray_ = hooks_.tray ? hooks_.tray
                        : std::make_shared<SystemTray>([this] { showWindow(); }, [] { QCoreApplication::quit(); });
    if (hooks_.hidden) {
        try {
            tray_->show(trayWords(false, true));
        } catch (...) {
        }
    }
    try {
        sweepNativeCopies(joinPath(joinPath(dataDir_, "tmp"), "native"));
    } catch (const std::exception& e) {
        traceFailure("start", "native copies were not swept", e);
    }

    unlockedOnce_ = false;
    runRoot(new DesktopLockScreen(*vault_, [this] { unlocked(); }, seal_.get()));
}

void DesktopStart::unlocked() {
    if (unlockedOnce_) return;
    unlockedOnce_ = true;
    emit computerLock_->changed();
    run_ = std::make_unique<DesktopRun>(
        tray_, XdgStart::here(), [this](const std::string& key) { return vault_->read(key); },
        [this](const std::string& key, const std::string& value) { return vault_->write(key, value); });
    runDetached(run_->begin(), [](std::exception_ptr) {});
    runDetached(openAll(), [](std::exception_ptr) {});
}

QCoro::Task<void> DesktopStart::openAll() {
    trace("vault open");
    const char* stage = "seal";
    std::exception_ptr error;
    try {
        co_await openSeal();
        trace("seal open");
        deskSound().read(VaultPrefs(*vault_));
        stage = "app";
        if (hooks_.main) co_await hooks_.main();
        else runRoot(new QWidget);  // a start with no program to run (tests) shows an empty view
        trace("app started");
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) co_return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        traceFailure(stage, "the program did not open", e);
    } catch (...) {
        trace(std::string(stage) + ": the program did not open");
    }
    runRoot(new DesktopStopPage(DesktopStop::failed));
}

QCoro::Task<void> DesktopStart::openSeal() {
    const std::string docs = paths_->documentsDir();
    const std::string support = paths_->supportDir();
    const std::string tmp = joinPath(dataDir_, "tmp");
    setDocumentsFolder(docs);

    std::shared_ptr<SecureBytes> filesKey = co_await sealed_setup::filesKeyFrom(*vault_);
    SecureBytes sessionKey(32);
    randombytes_buf(sessionKey.data(), sessionKey.size());
    areas_ = std::make_shared<SealedAreas>(docs, support, tmp, filesKey->clone(), std::move(sessionKey));
    installFileSystem(std::make_shared<SealedFileSystem>(areas_, EngineChunkCrypto::shared()));

    for (const char* suffix : kSweepAreas)
        if (vault_->read(sealed_setup::sweptEntry(suffix))) {
            swept_.insert(suffix);
            areas_->markAllSealed(suffix);
        }

    containerKeys_ = std::make_unique<ContainerKeys>(areas_, [this, docs](const std::string& suffix) {
        runDetached(sweepArea(suffix, {joinPath(docs, "media" + suffix), joinPath(docs, "wallpapers" + suffix)}),
                    [](std::exception_ptr) {});
    });
    containerKeyHooks().opened = [this](const std::string& id, const std::string& suffix, const std::string& key) {
        if (containerKeys_) containerKeys_->opened(id, suffix, key);
    };
    containerKeyHooks().closed = [this](const std::string& id, const std::string& suffix) {
        if (containerKeys_) containerKeys_->closed(id, suffix);
    };

    // Areas whose key is needed before their database opens.
    areas_->setKeyOpener([this](const std::string& area) -> std::optional<SecureBytes> {
        std::optional<std::string> key;
        std::string id;
        if (area.empty()) {
            key = vault_->isOpen() ? vault_->read("vesk.db.passphrase") : std::nullopt;
            id = "vesk";
        } else if (area == "_k2") {
            if (vault_->isOpen()) key = vault_->read("vesk.k2.key");
            if (!key && vault_->isOpen()) key = vault_->read("vesk.d.key");
            id = "k2";
        }
        if (!key) return std::nullopt;
        return sealed_setup::mediaKeyOf(*key, id);
    });

    runDetached(sweepArea("*", {support, joinPath(docs, "restore_stage"), joinPath(docs, "restore_hidden")}),
                [](std::exception_ptr) {});
    const auto before = std::chrono::system_clock::now();
    auto sealed = std::dynamic_pointer_cast<SealedFileSystem>(files().shared());
    runDetached(
        [](std::shared_ptr<SealedFileSystem> fs, std::string docs, std::string support,
           std::chrono::system_clock::time_point before) -> QCoro::Task<void> {
            auto work = workOnWorker([fs, docs, support, before] {
                sealed_setup::dropCarryLeft(*fs, docs, before, false);
                for (const std::string& folder :
                     {support, joinPath(docs, "restore_stage"), joinPath(docs, "restore_hidden")})
                    sealed_setup::dropCarryLeft(*fs, folder, before);
            });
            co_await std::move(work);
        }(sealed, docs, support, before),
        [](std::exception_ptr) {});
    sealed_setup::makePlaceholders(docs);

    // The engine works in "tmp/engine"; its key and marks reach it only through memory.
    EngineMemoryCalls& memory = EngineMemoryCalls::process();
    memory.on();
    engineFiles_ = std::make_unique<EngineFiles>(docs, support, tmp, memory, sealed);
    auto preparing = engineFiles_->prepare(*vault_);
    co_await std::move(preparing);
    engineFiles_->watch(*vault_);
    engineStartHook() = [this](EngineStartOp start) { return engineFiles_->start(std::move(start)); };
    engineDirHook() = [this](const std::string&) -> std::optional<std::string> { return engineFiles_->dir(); };
    host_->engineFilesDestroy = [this] {
        if (engineFiles_) engineFiles_->destroy();
    };

    auto dropped = host_->vaultDrop;
    host_->vaultDrop = [this, dropped] {
        if (containerKeys_) containerKeys_->closeAll();
        if (areas_) areas_->dropFilesKey();
        if (dropped) dropped();
    };
    host_->lockDown = [this] {
        if (engineFiles_) engineFiles_->detach();
        if (containerKeys_) containerKeys_->closeAll();
        if (areas_) areas_->dropFilesKey();
    };
}

QCoro::Task<void> DesktopStart::sweepArea(std::string suffix, std::vector<std::string> folders) {
    if (swept_.count(suffix)) co_return;
    auto fs = std::dynamic_pointer_cast<SealedFileSystem>(files().shared());
    if (!fs) co_return;
    try {
        for (const std::string& folder : folders) {
            auto work = workOnWorker([fs, folder] {
                if (fs->exists(folder)) sealed_setup::sealPlainUnder(*fs, folder);
            });
            co_await std::move(work);
        }
        co_await vault_->write(sealed_setup::sweptEntry(suffix), "1");
        swept_.insert(suffix);
        areas_->markAllSealed(suffix);
    } catch (const std::exception& e) {
        traceFailure("sweep", "an area was not sealed", e);
    }
}

void DesktopStart::ending() {
    try {
        if (host_ && host_->lockDown) host_->lockDown();
    } catch (...) {
    }
    if (vault_) vault_->close();
}

int desktopMain(int argc, char** argv, DesktopStartHooks hooks) {
#ifndef _WIN32
    // Everything this process and its children (the engine's Tor) make is
    // private to the user: folders 0700, files 0600.
    ::umask(077);
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zenfa"));
    QApplication::setDesktopFileName(QStringLiteral("zenfa"));
    if (sodium_init() < 0) return 1;
    setUpVeskFonts();
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--hidden") hooks.hidden = true;
    if (hooks.appMade) hooks.appMade();
    DesktopStart start(std::move(hooks));
    runDetached(start.start(), [](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& error) {
            traceFailure("start", "the program did not start", error);
        }
        std::_Exit(70);
    });
    const int code = app.exec();
    trace("exit");
    return code;
}

}  // namespace zenfa
