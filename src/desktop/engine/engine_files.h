// The engine's own files on the computer. None of them may lie on disk in
// plain form: the engine works in "tmp/engine" of the data folder, its onion
// key and its relay marks reach it through its in-memory folder, and what
// must outlive a restart is kept sealed: the onion key as the sealed
// "onion.key" in the documents folder, the marks in the sealed state file
// "engine.state" of the support folder (and their anchors in the vault).
// Data of the older layout, where these files lay plain in the documents
// folder, is moved into this form once.
//
// Everything here runs on the main thread, except the state file write of a
// keeping tick, which runs on a short-lived worker.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/runtime/clock.h"
#include "desktop/engine/engine_marks.h"
#include "desktop/engine/engine_memory.h"
#include "desktop/sealed/sealed_io.h"
#include "desktop/vault/desktop_vault.h"

namespace zenfa {

class EngineFiles {
public:
    using StartEngine = std::function<QCoro::Task<std::string>(std::string folder)>;
    using Digest = std::array<std::uint8_t, 32>;

    // `fs` is the sealing file system in force; raw access is its plain side.
    EngineFiles(std::string docs, std::string support, std::string tmp, EngineMemoryCalls& calls,
                std::shared_ptr<SealedFileSystem> fs);
    ~EngineFiles();
    EngineFiles(const EngineFiles&) = delete;
    EngineFiles& operator=(const EngineFiles&) = delete;

    // Clears memory, prepares the folders, moves an older layout, restores the marks.
    QCoro::Task<void> prepare(DesktopVault& vault);
    // Starts the 60-second keeping of the key and the marks (once).
    void watch(DesktopVault& vault);
    // Hands the kept key to the engine through memory, starts it in `dir`,
    // then keeps a key it made; answers the engine's start text unchanged.
    QCoro::Task<std::string> start(StartEngine startEngine);
    // Seals a new onion key and removes every plain trace of it.
    void takeKey();
    // Writes the engine's current onion key into the sealed "onion.key" when it changed.
    void sealNewKey();
    // Empties the in-memory folder and the plain leftovers; never fails.
    void clearMemory();
    // On close or lock: stops the keeping, keeps the marks, clears memory; never fails.
    void detach();
    // On a wipe: stops the keeping, clears memory, removes the temporary folder; never fails.
    void destroy();
    // The folder the engine is started in.
    std::string dir() const;

    // Keeps the marks on a worker and the anchors in the vault (each tick).
    QCoro::Task<void> keepMarksOff(DesktopVault& vault);
    // Keeps the marks at exit, on the main thread; the vault is not touched.
    void keepMarks();
    // Writes "zenfa.anchors" when the anchors changed.
    QCoro::Task<void> _keepAnchors(DesktopVault& vault, sealed_setup::MarkMap anchors);
    // Puts the kept marks back into the in-memory folder.
    void _restoreMarks(DesktopVault& vault);

    bool watching() const { return timer_.isActive(); }
    const std::optional<Digest>& givenKeyDigest() const { return givenKey_; }
    std::string stateFile() const;
    std::string keyFile() const;

private:
    Files raw() const { return fs_->rawFileAccess(); }
    QCoro::Task<void> tick(DesktopVault& vault);
    void plainLeftInFolder();
    void linkTor();
    QCoro::Task<void> fromOlderLayout(DesktopVault& vault);
    void sealPlainKey();
    bool keepsCopy(const std::string& copy, const SecureBytes& key);
    void engineLeftovers();

    std::string docs_, support_, tmp_;
    EngineMemoryCalls& calls_;
    std::shared_ptr<SealedFileSystem> fs_;
    Timer timer_;
    std::optional<Digest> givenKey_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa
