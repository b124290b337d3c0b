// The computer program's start: claims the data folder, clears what earlier
// runs left behind, puts the computer's own answers in place of the phone's
// platform services, shows the unlock screen and, once the vault is open,
// opens the sealed storage and hands over to the main app. When the folder
// cannot be used, only a stop screen that names the reason is shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "core/store/key_store.h"
#include "desktop/host/desktop_host.h"
#include "desktop/host/desktop_run.h"
#include "desktop/engine/engine_files.h"
#include "desktop/host/toasts.h"
#include "desktop/seal/system_seal.h"
#include "desktop/start/container_keys.h"
#include "desktop/start/folder_claim.h"
#include "desktop/store/vault_stores.h"
#include "desktop/vault/computer_lock.h"
#include "desktop/vault/desktop_vault.h"

namespace zenfa {

struct DesktopStartHooks {
    // Starts the main app once the vault and the sealed storage are open; it
    // makes its root view through `DesktopStart::runRoot`. A failure shows
    // the stop screen.
    std::function<QCoro::Task<void>()> main;
    // The data folder; `deskDataDir()` when unset.
    std::optional<std::string> dataDir;
    // The account seal; the platform's own when unset.
    std::function<std::unique_ptr<SystemSeal>()> seal;
    // The tray; the system tray when unset.
    std::shared_ptr<TrayPlace> tray;
    // Started with "--hidden" (by the autostart entry): the window stays hidden.
    bool hidden = false;
    // Run once the application object exists, before the start (test drivers).
    std::function<void()> appMade;
};

// The preferences of the computer, kept in the vault behind the key-value
// face the shared code uses.
class VaultPrefStore final : public KeyStore {
public:
    explicit VaultPrefStore(DesktopVault& vault) : prefs_(vault) {}
    std::optional<std::string> read(const std::string& key) override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() override;

private:
    VaultPrefs prefs_;
};

// Throws std::logic_error("desktop storage is not the vault") unless the key
// store and the preferences store in force are the vault's.
void assertVaultOnly();

class DesktopStart {
public:
    explicit DesktopStart(DesktopStartHooks hooks);
    ~DesktopStart();
    // The one start of this process, once made.
    static DesktopStart* current();

    // Runs the start; ends when the first root view shows.
    QCoro::Task<void> start();

    const std::string& dataDir() const { return dataDir_; }
    // The stop the start met, if any.
    std::optional<DesktopStop> stopped() const { return stop_; }
    // Whether the first run should link this computer to a phone; read once.
    bool takeLinkNext() { return std::exchange(linkNext_, false); }
    DesktopHost* host() const { return host_.get(); }
    DesktopVault* vault() const { return vault_.get(); }
    DesktopComputerLock* computerLock() const { return computerLock_.get(); }
    DesktopRun* run() const { return run_.get(); }
    QuietLinuxNotifications* toasts() const { return toasts_.get(); }
    ContainerKeys* containerKeys() const { return containerKeys_.get(); }
    const std::shared_ptr<SealedAreas>& areas() const { return areas_; }
    EngineFiles* engineFiles() const { return engineFiles_.get(); }
    QWidget* window() const { return window_.get(); }
    QWidget* root() const { return root_; }

    // Makes `page` the one view of the program's window.
    void runRoot(QWidget* page);
    // What the lock screen calls once the vault is open; a second call does nothing.
    void unlocked();
    // What quitting from the tray runs: closes what unlock opened, then the vault.
    void ending();
    // Shows the window (a toast or the tray was tapped).
    void showWindow();

private:
    QCoro::Task<void> openAll();
    QCoro::Task<void> openSeal();
    QCoro::Task<void> sweepArea(std::string suffix, std::vector<std::string> folders);

    DesktopStartHooks hooks_;
    std::string dataDir_;
    std::optional<DesktopStop> stop_;
    bool linkNext_ = false;
    bool unlockedOnce_ = false;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<DesktopDb> db_;
    std::unique_ptr<DesktopPaths> paths_;
    std::unique_ptr<DesktopVault> vault_;
    std::unique_ptr<SystemSeal> seal_;
    std::unique_ptr<DesktopComputerLock> computerLock_;
    std::unique_ptr<QuietLinuxNotifications> toasts_;
    std::shared_ptr<TrayPlace> tray_;
    std::unique_ptr<DesktopRun> run_;
    std::shared_ptr<SealedAreas> areas_;
    std::unique_ptr<ContainerKeys> containerKeys_;
    std::unique_ptr<EngineFiles> engineFiles_;
    std::set<std::string> swept_;
    std::unique_ptr<QWidget> window_;
    QWidget* root_ = nullptr;
};

// The process entry of the computer build: makes the application, runs the
// start and the event loop; answers the exit code.
int desktopMain(int argc, char** argv, DesktopStartHooks hooks = {});

}  // namespace zenfa
