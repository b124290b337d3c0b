// The real program on a fresh data folder of its own, driven through its
// window by keys the test sends: the first run from the passphrase screen
// through every first-run step to the home screen, and what a run leaves at
// rest in the data folder (nothing readable, sealed files, keyed databases,
// private modes, one instance at a time, a wipe that leaves nothing).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>

#include "instance_client.h"

namespace zenfa::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPassphrase = "correct horse battery staple";
// Nothing listens here: these runs need no relay.
const std::string kNoRelay = "ws://127.0.0.1:9";

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// A command's whole output; the input goes to its stdin, never to its arguments.
std::string runWithInput(const std::string& command, const std::string& input) {
    const std::string out = fs::temp_directory_path() / ("zenfa-e2e-out-" + std::to_string(::getpid()));
    FILE* pipe = ::popen((command + " > '" + out + "' 2>&1").c_str(), "w");
    if (!pipe) return "could not run " + command;
    std::fwrite(input.data(), 1, input.size(), pipe);
    ::pclose(pipe);
    std::string got = bytesOf(out);
    fs::remove(out);
    return got;
}

bool hasProgram(const std::string& name) {
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZENFA_TRACE", "1", 1);
        // The autostart entry goes to a folder of the test's own.
        ::setenv("XDG_CONFIG_HOME", temp.file("config").c_str(), 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        shots = fs::path(test::binDir()) / ".." / "test-output" / "e2e" / info->name();
        fs::remove_all(shots);
        fs::create_directories(shots);
    }
    void TearDown() override {
        if (HasFailure()) std::cout << a.screen().dump() << "\n" << a.traceTail(150);
        a.quit();
        ::unsetenv("ZENFA_TRACE");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // Each step leaves a picture of the window in the build's test output.
    void shoot(const std::string& step) { a.shot((shots / (std::to_string(++shot) + "-" + step + ".png")).string()); }

    static std::function<bool(const Json&)> lockShows(const std::string& view) {
        return [view](const Json& s) { return s.value("lock", "") == view && !s.value("busy", true); };
    }
    // The passphrase screen of a first run: the passphrase, then the same again.
    void createPassphrase(Instance& at) {
        ASSERT_TRUE(at.shows(lockShows("newPass"))) << at.screen().dump();
        shoot("new-passphrase");
        ASSERT_TRUE(at.type(kPassphrase));
        ASSERT_TRUE(at.key("Return"));  // on to the repeat field
        ASSERT_TRUE(at.type(kPassphrase));
        ASSERT_TRUE(at.key("Return"));
    }
    void unlock(Instance& at) {
        ASSERT_TRUE(at.shows(lockShows("pass"))) << at.screen().dump();
        shoot("passphrase");
        ASSERT_TRUE(at.type(kPassphrase));
        ASSERT_TRUE(at.key("Return"));
    }

    test::TempFolder temp;
    const std::string data = temp.file("Zenfa");
    Instance a{"A", data};
    fs::path shots;
    int shot = 0;
};

TEST_F(FirstStart, TheKeyboardTakesANewUserFromThePassphraseToTheHomeWithTheInviteReady) {
    // The invite is made once the relay has the first-contact address.
    if (const std::string why = TestRelay::unavailableReason(); !why.empty()) GTEST_SKIP() << why;
    TestRelay relay;
    ASSERT_TRUE(relay.start());
    ASSERT_TRUE(a.launch(relay.url(), {"--keys", "--onboard"}));
    createPassphrase(a);
    ASSERT_FALSE(a.waitReady().empty()) << a.screen().dump();

    const std::vector<std::string> road{"step-welcome", "step-identity", "step-name", "step-route", "step-desk",
                                        "step-invite"};
    for (std::size_t i = 0; i < road.size(); ++i) {
        // A step takes keys once it has settled in place.
        ASSERT_TRUE(a.shows([&](const Json& s) { return s.value("step", "") == road[i] && !s.value("moving", true); }))
            << a.screen().dump();
        EXPECT_EQ(a.screen().value("gate", ""), "onboarding");
        shoot(road[i]);
        // The invite page reads the link as it opens (it does not follow it
        // later): it is opened once the program has made the link.
        if (road[i] == "step-invite") {
            ASSERT_TRUE(until([&] { return !a.call("invite").value("link", "").empty(); }, 90s)) << "no invite made";
        }
        ASSERT_TRUE(a.key("Return")) << road[i];
    }
    // Inviting opens the page with every way.
    ASSERT_TRUE(a.shows([](const Json& s) { return s.contains("invite_shown"); }, 30s)) << a.screen().dump();
    const std::string link = a.call("invite").value("link", "");
    ASSERT_FALSE(link.empty());
    // The page follows the program: it shows the invite once it is made.
    std::string shown;
    a.shows([&](const Json& s) { return !(shown = s.value("invite_shown", "")).empty(); }, 20s);
    shoot("invite");
    EXPECT_EQ(shown, link);
    // The program reads its invite as a sound invite of its own.
    const Json pasted = a.call("paste " + link);
    EXPECT_FALSE(pasted.value("added", true));
    EXPECT_EQ(pasted.value("message", ""), "This is your own invite. Share it with someone to connect.");

    // Leaving the page ends the first run on the home screen.
    ASSERT_TRUE(a.key("Escape"));
    ASSERT_TRUE(a.shows([](const Json& s) { return s.value("gate", "") == "shell" && s.value("home", false); }))
        << a.screen().dump();
    shoot("home");
    a.quit();

    // The next start opens on the home screen: the first run is over for good.
    ASSERT_TRUE(a.launch(relay.url(), {"--keys", "--onboard"}));
    unlock(a);
    ASSERT_FALSE(a.waitReady().empty());
    ASSERT_TRUE(a.shows([](const Json& s) { return s.value("gate", "") == "shell" && s.value("home", false); }))
        << a.screen().dump();
    EXPECT_FALSE(a.screen().contains("step"));
    shoot("home-again");
}

// What lies in the data folder after a run.
struct Listing {
    std::vector<fs::path> files, folders, links;
};
Listing listAll(const fs::path& root) {
    Listing out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) out.links.push_back(it->path());
        else if (it->is_directory()) out.folders.push_back(it->path());
        else out.files.push_back(it->path());
    }
    return out;
}
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
bool isDatabaseFile(const fs::path& path) {
    static const std::regex database(R"(\.db(-wal|-shm|-journal)?$)");
    return std::regex_search(path.filename().string(), database);
}

TEST_F(FirstStart, WhatARunWroteIsUnreadableAtRestAndAWipeLeavesNothing) {
    const std::vector<std::string> markers{"note-marker-7c41e2", "picture-marker-93ad05", "pref-marker-5be6f8"};
    ASSERT_TRUE(a.launch(kNoRelay, {"--keys"}));
    createPassphrase(a);
    ASSERT_FALSE(a.waitReady().empty()) << a.screen().dump();
    shoot("running");

    // What the user keeps: a note, a picture, a setting, start at sign-in.
    ASSERT_TRUE(a.ok("note " + markers[0]));
    ASSERT_TRUE(a.ok("picture snap.png " + markers[1]));
    ASSERT_TRUE(a.ok("pref e2e_marker " + markers[2]));
    const Json start = a.call("autostart on");
    ASSERT_EQ(start.value("answer", ""), "on") << start.dump();
    const std::string entry = start.value("entry", "");

    // A second instance on the same folder is refused with the stop screen.
    {
        Instance b{"B", data};
        ASSERT_TRUE(b.launch(kNoRelay, {"--keys"}));
        EXPECT_TRUE(b.shows([](const Json& s) { return s.value("stop", "") == "alreadyOpen"; }, 60s))
            << b.screen().dump();
        EXPECT_FALSE(b.screen().contains("lock"));
        b.quit();
    }

    const Json keys = a.call("dbkeys");
    ASSERT_TRUE(keys.value("ok", false));
    ASSERT_FALSE(keys["databases"].empty());
    a.quit();

    const Listing at = listAll(data);
    ASSERT_FALSE(at.files.empty());
    EXPECT_TRUE(at.links.empty());

    // No marker text anywhere, in UTF-8 or UTF-16, whatever the file.
    for (const fs::path& file : at.files) {
        const std::string bytes = bytesOf(file);
        for (const std::string& m : markers)
            for (const std::string& form : {m, utf16(m, false), utf16(m, true)})
                EXPECT_EQ(bytes.find(form), std::string::npos) << m << " readable in " << file;
    }

    // Every file of the sealed areas starts with the sealed magic; the
    // databases are SQLCipher's own.
    for (const fs::path& file : at.files) {
        const std::string relative = fs::relative(file, data).string();
        const std::string area = relative.substr(0, relative.find('/'));
        if (area != "docs" && area != "support") continue;
        if (isDatabaseFile(file)) continue;
        // Tor writes its own folder itself, outside the sealing; nothing of the user's is in it.
        if (relative.rfind("docs/tor/", 0) == 0) continue;
        EXPECT_EQ(bytesOf(file).substr(0, 4), "ZENM") << relative << " is not sealed";
    }

    // Files 0600, folders 0700.
    EXPECT_EQ(modeOf(data), 0700u);
    for (const fs::path& folder : at.folders) EXPECT_EQ(modeOf(folder), 0700u) << folder;
    for (const fs::path& file : at.files) EXPECT_EQ(modeOf(file), 0600u) << file;

    // The databases open only with their keys.
    if (!hasProgram("sqlcipher")) {
        std::cout << "[  SKIPPED ] the sqlcipher command is not installed: the databases' keying is not checked\n";
    } else {
        std::set<std::string> keyed;
        for (const Json& db : keys["databases"]) {
            const std::string path = db.value("path", "");
            keyed.insert(path);
            std::string key = db.value("key", "");
            std::string quoted;
            for (char c : key) quoted += c == '\'' ? std::string("''") : std::string(1, c);
            const std::string command = "sqlcipher '" + path + "'";
            EXPECT_NE(runWithInput(command, "SELECT count(*) FROM sqlite_master;\n").find("file is not a database"),
                      std::string::npos)
                << path << " opens without its key";
            const std::string dump = runWithInput(command, "PRAGMA key = '" + quoted + "';\n.dump\n");
            EXPECT_EQ(dump.find("file is not a database"), std::string::npos) << path;
            EXPECT_NE(dump.find("CREATE TABLE"), std::string::npos) << path;
            if (fs::path(path).filename() == "vesk.db") {
                EXPECT_NE(dump.find(markers[0]), std::string::npos) << "the note is in the everyday database";
            }
        }
        // The other database names hold containers not in use, or stand-ins
        // of random bytes: neither opens without a key either.
        for (const fs::path& file : at.files) {
            if (file.extension() != ".db" || keyed.count(file.string())) continue;
            EXPECT_NE(runWithInput("sqlcipher '" + file.string() + "'", "SELECT count(*) FROM sqlite_master;\n")
                          .find("file is not a database"),
                      std::string::npos)
                << file << " opens without a key";
        }
    }

    // The autostart entry passes the desktop entry rules.
    ASSERT_TRUE(fs::exists(entry)) << entry;
    if (!hasProgram("desktop-file-validate")) {
        std::cout << "[  SKIPPED ] desktop-file-validate is not installed: the autostart entry is not checked\n";
    } else {
        const std::string said = runWithInput("desktop-file-validate '" + entry + "'", "");
        EXPECT_TRUE(said.find("error") == std::string::npos) << said;
        EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "' > /dev/null 2>&1").c_str()), 0) << said;
    }

    // The next start opens with the passphrase and finds the setting kept.
    ASSERT_TRUE(a.launch(kNoRelay, {"--keys"}));
    unlock(a);
    ASSERT_FALSE(a.waitReady().empty()) << a.screen().dump();
    EXPECT_EQ(a.call("prefget e2e_marker").value("value", ""), markers[2]);

    // A wipe ends the program and leaves only the folder's lock and the trace.
    ASSERT_TRUE(a.ok("wipe"));
    ASSERT_TRUE(a.ended(60s)) << "the program did not end after the wipe";
    const std::set<std::string> kept{"lock", "trace.txt"};
    if (fs::exists(data)) {
        for (const fs::directory_entry& left : fs::directory_iterator(data))
            EXPECT_TRUE(kept.count(left.path().filename().string())) << left.path() << " outlived the wipe";
        if (fs::exists(fs::path(data) / "lock")) {
            EXPECT_EQ(fs::file_size(fs::path(data) / "lock"), 0u);
        }
        const std::string trace = bytesOf(fs::path(data) / "trace.txt");
        for (const std::string& m : markers) EXPECT_EQ(trace.find(m), std::string::npos);
    }
}

}  // namespace
}  // namespace zenfa::e2e
