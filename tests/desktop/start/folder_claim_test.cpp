// The data folder claim runs in child processes: the lock it takes lasts as
// long as the process that took it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "desktop/start/folder_claim.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

// A child process that claims the folder, reports its verdict and what
// ZENFA_FOLDER then says, and holds the claim until released.
class Claimant {
public:
    explicit Claimant(const std::string& folder, const char* preset = nullptr) {
        int report[2], hold[2];
        EXPECT_EQ(pipe(report), 0);
        EXPECT_EQ(pipe(hold), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(report[0]);
            close(hold[1]);
            if (preset) setenv(kFolderVerdictVar, preset, 1);
            const std::string verdict = claimDataFolder(folder);
            const char* env = std::getenv(kFolderVerdictVar);
            const std::string line = verdict + " " + (env ? env : "-") + " " +
                                     std::to_string(claimFolder() ? int(*claimFolder()) : -1) + "\n";
            (void)!write(report[1], line.data(), line.size());
            close(report[1]);
            char c;
            (void)!read(hold[0], &c, 1);
            _exit(0);
        }
        close(report[1]);
        close(hold[0]);
        hold_ = hold[1];
        char buf[128] = {};
        std::string got;
        ssize_t n;
        while ((n = read(report[0], buf, sizeof buf)) > 0) {
            got.append(buf, std::size_t(n));
            if (got.find('\n') != std::string::npos) break;
        }
        close(report[0]);
        std::istringstream in(got);
        in >> verdict >> env >> stop;
    }
    ~Claimant() { release(); }
    void release() {
        if (pid_ <= 0) return;
        // A byte, not the end of the pipe: later children hold copies of its write end.
        (void)!write(hold_, "x", 1);
        close(hold_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string verdict, env;
    int stop = -2;

private:
    pid_t pid_ = -1;
    int hold_ = -1;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(FolderClaim, MakesThePrivateFolderAndItsLockFile) {
    TempFolder temp;
    const std::string folder = temp.file("data/Zenfa");
    Claimant first(folder);
    EXPECT_EQ(first.verdict, "ok");
    EXPECT_EQ(first.env, "ok");
    EXPECT_EQ(first.stop, -1);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/lock"), 0600u);
}

TEST(FolderClaim, ClosesAFolderOpenToOthers) {
    TempFolder temp;
    const std::string folder = temp.file("Zenfa");
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    { std::ofstream(folder + "/lock") << ""; }
    chmod((folder + "/lock").c_str(), 0644);
    Claimant first(folder);
    EXPECT_EQ(first.verdict, "ok");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/lock"), 0600u);
}

TEST(FolderClaim, ASecondInstanceIsRefusedEvenWhenTheVerdictIsSetByHand) {
    TempFolder temp;
    const std::string folder = temp.file("Zenfa");
    Claimant first(folder);
    ASSERT_EQ(first.verdict, "ok");
    Claimant second(folder, "ok");
    EXPECT_EQ(second.verdict, "locked");
    EXPECT_EQ(second.env, "locked");
    EXPECT_EQ(second.stop, int(DesktopStop::alreadyOpen));
    // Once the first is gone the folder is free again.
    first.release();
    second.release();
    Claimant third(folder);
    EXPECT_EQ(third.verdict, "ok");
}

TEST(FolderClaim, RefusesAFolderOfAnotherAccountOrALink) {
    TempFolder temp;
    const std::string elsewhere = temp.file("elsewhere");
    fs::create_directory(elsewhere);
    const std::string link = temp.file("Zenfa");
    fs::create_directory_symlink(elsewhere, link);
    Claimant linked(link);
    EXPECT_EQ(linked.verdict, "owner");
    EXPECT_EQ(linked.stop, int(DesktopStop::notYours));

    if (geteuid() != 0) GTEST_SKIP() << "handing a folder to another account needs root";
    const std::string foreign = temp.file("foreign");
    fs::create_directory(foreign);
    ASSERT_EQ(chown(foreign.c_str(), 4321, 4321), 0);
    Claimant other(foreign);
    EXPECT_EQ(other.verdict, "owner");

    // A lock file planted by another account is not taken over either.
    const std::string planted = temp.file("planted");
    fs::create_directory(planted);
    chmod(planted.c_str(), 0700);
    { std::ofstream(planted + "/lock") << ""; }
    ASSERT_EQ(chown((planted + "/lock").c_str(), 4321, 4321), 0);
    Claimant lockOfOther(planted);
    EXPECT_EQ(lockOfOther.verdict, "owner");
}

TEST(FolderClaim, ReadsTheVerdictFromTheEnvironment) {
    struct Case {
        const char* value;
        std::optional<DesktopStop> stop;
    };
    const Case cases[] = {{"ok", std::nullopt},
                          {"locked", DesktopStop::alreadyOpen},
                          {"owner", DesktopStop::notYours},
                          {"private", DesktopStop::notPrivate},
                          {"OK", DesktopStop::notPrivate},
                          {nullptr, DesktopStop::notPrivate}};
    for (const Case& c : cases) {
        if (c.value) setenv(kFolderVerdictVar, c.value, 1);
        else unsetenv(kFolderVerdictVar);
        EXPECT_EQ(claimFolder(), c.stop) << (c.value ? c.value : "unset");
    }
    unsetenv(kFolderVerdictVar);
}

TEST(FolderLooks, LinkingIsAskedOnlyOnAFolderWithoutAVault) {
    TempFolder temp;
    struct Case {
        const char* value;
        const char* file;
        bool asked;
    };
    const Case cases[] = {{"1", nullptr, true},          {"1", "vault.kv", false}, {"1", "vault.kv.new", false},
                          {"1 ", nullptr, false},        {"true", nullptr, false}, {"", nullptr, false},
                          {nullptr, nullptr, false}};
    for (const Case& c : cases) {
        for (const char* f : {"vault.kv", "vault.kv.new"}) fs::remove(temp.file(f));
        if (c.file) std::ofstream(temp.file(c.file)) << "x";
        if (c.value) setenv(kLinkNextVar, c.value, 1);
        else unsetenv(kLinkNextVar);
        EXPECT_EQ(linkAsked(temp.path()), c.asked) << (c.value ? c.value : "unset") << " " << (c.file ? c.file : "");
    }
    unsetenv(kLinkNextVar);
}

TEST(FolderLooks, ClearsTheTemporaryFolderButWhatIsKept) {
    TempFolder temp;
    const std::string tmp = temp.file("tmp");
    fs::create_directories(tmp + "/engine/tor/keys");
    fs::create_directories(tmp + "/native");
    { std::ofstream(tmp + "/engine/tor/keys/state") << "tor state"; }
    { std::ofstream(tmp + "/native/copy.jpg") << std::string(70000, 'p'); }
    { std::ofstream(tmp + "/engine/left.txt") << "left"; }
    // A link is not followed: what it points at stays.
    fs::create_directories(temp.file("outside"));
    { std::ofstream(temp.file("outside/keep.txt")) << "outside"; }
    fs::create_directory_symlink(temp.file("outside"), tmp + "/link");
    // A second name of the copy shows what was written over it.
    fs::create_hard_link(tmp + "/native/copy.jpg", temp.file("witness"));

    clearFolder(tmp, {tmp + "/engine/tor"});

    EXPECT_TRUE(fs::exists(tmp + "/engine/tor/keys/state"));
    EXPECT_FALSE(fs::exists(tmp + "/native/copy.jpg"));
    std::ifstream witness(temp.file("witness"), std::ios::binary);
    const std::string left((std::istreambuf_iterator<char>(witness)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left, std::string(70000, '\0'));
    EXPECT_FALSE(fs::exists(tmp + "/engine/left.txt"));
    EXPECT_TRUE(fs::is_directory(tmp + "/native"));
    EXPECT_TRUE(fs::exists(temp.file("outside/keep.txt")));
    EXPECT_TRUE(fs::is_symlink(tmp + "/link"));
    clearFolder(temp.file("missing"), {});  // nothing there: nothing happens
}

}  // namespace
}  // namespace zenfa::test
