// Preferences and key-store entries kept inside the vault, and the data folder
// taken from the environment.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "core/runtime/worker.h"
#include "desktop/sealed/sealed_setup.h"
#include "desktop/start/desktop_start.h"
#include "desktop/store/desk_sound.h"
#include "desktop/store/vault_stores.h"
#include "vault_fixture.h"

namespace zenfa::test {
namespace {

TEST_F(VaultTest, PreferencesKeepTheirTypesInsideTheVault) {
    auto vault = created();
    VaultPrefs prefs(*vault);
    run(prefs.setValue("pref.int", std::int64_t{3}));
    run(prefs.setValue("pref.double", 3.0));
    run(prefs.setValue("pref.list", std::vector<std::string>{"b", "a", "c"}));
    run(prefs.setValue("pref.on", true));
    run(prefs.setValue("pref.text", std::string("hi")));
    run(prefs.setValue("other.key", std::string("not ours")));

    auto reopened = makeVault();
    ASSERT_TRUE(run(reopened->open(kPass)));
    const PrefMap all = VaultPrefs(*reopened).getAll();
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(std::get<std::int64_t>(all.at("pref.int")), 3);
    EXPECT_EQ(std::get<double>(all.at("pref.double")), 3.0);
    EXPECT_EQ(std::get<std::vector<std::string>>(all.at("pref.list")), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(std::get<bool>(all.at("pref.on")));
    EXPECT_EQ(std::get<std::string>(all.at("pref.text")), "hi");
    EXPECT_EQ(VaultPrefs(*reopened).getAll(std::vector<std::string>{"pref.on"}).size(), 1u);
}

TEST_F(VaultTest, StoredPreferencesAreReadByTheirTags) {
    auto vault = created();
    run(vault->write(kVaultPrefsKey, R"({"pref.d":["d",3],"pref.x":["x","text"]})"));
    const PrefMap all = VaultPrefs(*vault).getAll();
    EXPECT_EQ(std::get<double>(all.at("pref.d")), 3.0);  // an integer widens
    EXPECT_EQ(std::get<std::string>(all.at("pref.x")), "text");
    for (const char* bad : {R"(["a"])", R"({"pref.a":["b","yes"]})", R"({"pref.a":["i"]})", "not json"}) {
        run(vault->write(kVaultPrefsKey, bad));
        EXPECT_ANY_THROW(VaultPrefs(*vault).getAll()) << bad;
    }
}

TEST_F(VaultTest, TheDeskSoundIsOnUntilTurnedOffAndKeptInTheVault) {
    auto vault = created();
    DeskSound sound;
    std::vector<bool> seen;
    QObject::connect(&sound, &DeskSound::changed, [&](bool on) { seen.push_back(on); });
    sound.read(VaultPrefs(*vault));
    EXPECT_TRUE(sound.on());  // missing reads as on
    VaultPrefs prefs(*vault);
    run(sound.set(prefs, false));
    EXPECT_FALSE(sound.on());

    auto reopened = makeVault();
    ASSERT_TRUE(run(reopened->open(kPass)));
    DeskSound later;
    later.read(VaultPrefs(*reopened));
    EXPECT_FALSE(later.on());
    // A stored value that cannot be read leaves the current one.
    run(reopened->write(kVaultPrefsKey, "not json"));
    later.read(VaultPrefs(*reopened));
    EXPECT_FALSE(later.on());
    EXPECT_EQ(seen, (std::vector<bool>{false}));
}

TEST_F(VaultTest, RemovingAndClearingPreferences) {
    auto vault = created({{"zenfa.files", "key"}});
    VaultPrefs prefs(*vault);
    run(prefs.setValue("pref.a", std::int64_t{1}));
    run(prefs.setValue("pref.b", std::int64_t{2}));
    const Bytes before = fileBytes(vaultPath());
    EXPECT_TRUE(run(prefs.remove("pref.none")));
    EXPECT_EQ(fileBytes(vaultPath()), before);  // nothing written
    // Two changes started together are both applied.
    auto first = prefs.remove("pref.a");
    auto second = prefs.setValue("pref.c", std::int64_t{3});
    run(std::move(first));
    run(std::move(second));
    const PrefMap all = prefs.getAll();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.count("pref.b") && all.count("pref.c"));
    EXPECT_TRUE(run(prefs.clear()));
    EXPECT_TRUE(prefs.getAll().empty());
    EXPECT_EQ(vault->read("zenfa.files"), "key");
    vault->close();
    EXPECT_THROW(prefs.getAll(), VaultLocked);
    EXPECT_THROW(run(prefs.setValue("pref.a", true)), VaultLocked);
}

TEST_F(VaultTest, KeyStoreEntriesAreVaultValues) {
    auto vault = created();
    VaultStorage store(*vault);
    store.write("vesk.db.passphrase", "secret");
    EXPECT_EQ(store.read("vesk.db.passphrase"), "secret");  // at once
    store.remove("vesk.db.passphrase");
    store.write("send_mode", "private");
    // What a caller hands over is on the disk once `written` ends: another
    // vault opened on the file reads it.
    run(store.written());
    auto reopened = makeVault();
    ASSERT_TRUE(run(reopened->open(kPass)));
    EXPECT_FALSE(reopened->read("vesk.db.passphrase"));
    EXPECT_EQ(reopened->read("send_mode"), "private");
    EXPECT_THROW(store.keys(), std::logic_error);
    vault->close();
    run(store.written());  // a locked vault has nothing left to wait for
}

// Whether `task` ends within `limit`, the event loop running meanwhile.
bool endsWithin(QCoro::Task<void> task, std::chrono::milliseconds limit) {
    auto done = std::make_shared<bool>(false);
    auto watch = [](QCoro::Task<void> inner, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
        }
        *flag = true;
    };
    auto watching = watch(std::move(task), done);
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < limit.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return *done;
}

// Key-store calls run on workers; the vault's write chain lives on the main
// thread. A write from a worker once stalled the chain for good, and every
// later write with it.
TEST_F(VaultTest, KeyStoreCallsFromWorkersReachTheVault) {
    auto vault = created();
    VaultStorage store(*vault);
    VaultPrefStore prefs(*vault);
    auto onWorker = runOnWorker(
        [&] {
            store.write("peer_fc", "{}");
            prefs.write("typing", "on");
            return store.read("peer_fc").value_or("") + "|" + prefs.read("typing").value_or("");
        },
        Millis(5000), std::string("timed out"));
    EXPECT_EQ(run(std::move(onWorker)), "{}|on");
    ASSERT_TRUE(endsWithin(vault->write("last", "1"), std::chrono::seconds(5))) << "the write chain stalled";
    auto reopened = makeVault();
    ASSERT_TRUE(run(reopened->open(kPass)));
    EXPECT_EQ(reopened->read("peer_fc"), "{}");
    EXPECT_EQ(VaultPrefStore(*reopened).read("typing"), "on");
}

TEST_F(VaultTest, TheFilesKeyIsMadeOnceAndKeptInTheVault) {
    auto vault = created();
    const auto first = run(sealed_setup::filesKeyFrom(*vault));
    ASSERT_EQ(first->size(), 32u);
    auto reopened = makeVault();
    ASSERT_TRUE(run(reopened->open(kPass)));
    EXPECT_TRUE(run(sealed_setup::filesKeyFrom(*reopened))->equals(first->span()));
    EXPECT_EQ(fromBase64(*reopened->read(sealed_setup::kFilesKeyEntry))->size(), 32u);
}

class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~Environment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DesktopPaths, TheDataFolderComesFromTheEnvironment) {
    {
        Environment local("LOCALAPPDATA", "/home/a/local");
        EXPECT_EQ(desktop_paths::desktopDataDir(), joinPath("/home/a/local", "Zenfa"));
    }
    Environment local("LOCALAPPDATA", nullptr);
    {
        Environment profile("USERPROFILE", "C:\\Users\\a");
        EXPECT_EQ(desktop_paths::desktopDataDir(),
                  joinPath(joinPath(joinPath("C:\\Users\\a", "AppData"), "Local"), "Zenfa"));
    }
    Environment profile("USERPROFILE", nullptr);
    EXPECT_EQ(desktop_paths::desktopDataDir(),
              joinPath(joinPath(joinPath(std::filesystem::current_path().string(), "AppData"), "Local"), "Zenfa"));

    TempFolder folder;
    const DesktopPaths paths(folder.file("Zenfa"));
    EXPECT_EQ(paths.temporaryDir(), joinPath(folder.file("Zenfa"), "tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(paths.temporaryDir()));
    EXPECT_TRUE(std::filesystem::is_directory(paths.documentsDir()));
    EXPECT_TRUE(std::filesystem::is_directory(paths.supportDir()));
}

}  // namespace
}  // namespace zenfa::test
