// The whole start road against a real keyring daemon (keyring_session.sh):
// the program's own window goes from the first-run lock screen through
// keeping the vault with the keyring to the main app, and from then on the
// files it keeps in the data folder are sealed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <sys/stat.h>

#include "core/fs/file_system.h"
#include "desktop/seal/keyring_seal.h"
#include "desktop/start/desktop_start.h"
#include "screens/desktop/desktop_lock_screen.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"
#include "widgets/kit/controls.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

class QuietTray : public TrayPlace {
public:
    std::optional<bool> shown() override { return on; }
    void show(const TrayWords&) override { on = true; }
    void hide() override { on = false; }
    bool on = false;
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(StartWithKeyring, FirstRunThroughTheLockScreenToSealedFiles) {
    const char* session = std::getenv("ZENFA_KEYRING_SESSION");
    if (!session || std::string(session) != "1") {
        const char* why = std::getenv("ZENFA_KEYRING_SKIP");
        GTEST_SKIP() << (why ? why : "not run inside keyring_session.sh");
    }
    TempFolder temp;
    const std::string data = temp.file("Zenfa");
    bool mainRan = false;
    DesktopStartHooks hooks;
    hooks.dataDir = data;
    hooks.seal = [] { return std::make_unique<KeyringSeal>(); };
    hooks.tray = std::make_shared<QuietTray>();
    hooks.main = [&]() -> QCoro::Task<void> {
        mainRan = true;
        co_return;
    };
    DesktopStart start(std::move(hooks));
    bool begun = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await start.start();
        begun = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil([&] { return begun; }));
    ASSERT_FALSE(start.stopped());
    EXPECT_EQ(modeOf(data), 0700u);

    auto* lock = dynamic_cast<DesktopLockScreen*>(start.root());
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(spinUntil([&] { return lock->view() == DesktopLockScreen::View::choose; }));
    kit::VeskPrimaryButton* keep = nullptr;
    for (auto* b : lock->findChildren<kit::VeskPrimaryButton*>("primary"))
        if (b->isVisible()) keep = b;
    ASSERT_NE(keep, nullptr);
    keep->activate();  // Continue: keep the vault with the keyring

    ASSERT_TRUE(spinUntil([&] { return mainRan; }, std::chrono::seconds(30)));
    ASSERT_TRUE(start.vault()->isOpen());
    EXPECT_FALSE(start.vault()->hasPassphrase());
    EXPECT_EQ(modeOf(data + "/vault.kv") & 077, 0u);

    // Files kept in the sealed areas reach the disk sealed.
    const std::string marker = "marker text 5f1c0e7a";
    const std::string support = data + "/support/notes.json";
    files().write(support, asBytes(marker));
    const std::string onDisk = bytesOf(support);
    EXPECT_EQ(onDisk.substr(0, 4), "ZENM");
    EXPECT_EQ(onDisk.find(marker), std::string::npos);
    const Bytes back = files().read(support);
    EXPECT_EQ(std::string(back.begin(), back.end()), marker);

    // The shared area was swept once and marked.
    ASSERT_TRUE(spinUntil([&] { return start.vault()->read("zenfa.swept.*").has_value(); }));
    EXPECT_EQ(start.vault()->read("zenfa.swept.*"), "1");

    // A second unlock call does nothing.
    mainRan = false;
    start.unlocked();
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(mainRan);

    // Locking down forgets the files key: the shared area is locked again.
    start.host()->lockDown();
    EXPECT_ANY_THROW(files().read(support));
    installFileSystem(nullptr);
}

}  // namespace
}  // namespace zenfa::test
