// The autostart entry: what is written, how the desktop's own switch reads,
// and that the desktop entry tools accept the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QProcess>
#include <QStandardPaths>

#include "desktop/host/autostart.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Autostart, TurnsOnAndOff) {
    TempFolder home;
    XdgStart start(home.file("autostart"), "/opt/Zenfa App/zenfa");
    EXPECT_EQ(start.read(), StartAnswer::off);
    EXPECT_EQ(start.set(false), StartAnswer::off);  // nothing there is also off
    EXPECT_EQ(start.set(true), StartAnswer::on);
    EXPECT_NE(textOf(start.entryPath()).find("Exec=\"/opt/Zenfa App/zenfa\" --hidden\n"), std::string::npos);
    EXPECT_EQ(start.read(), StartAnswer::on);
    EXPECT_EQ(start.set(false), StartAnswer::off);
    EXPECT_FALSE(fs::exists(start.entryPath()));
}

TEST(Autostart, ThePathMustStandQuotedAsItIs) {
    TempFolder home;
    for (const char* path : {"/opt/a\"b/zenfa", "/opt/$HOME/zenfa", "/opt/a\\b", "relative/zenfa", "/opt/100%/zenfa"}) {
        XdgStart start(home.file("autostart"), path);
        EXPECT_EQ(start.set(true), StartAnswer::refused) << path;
        EXPECT_FALSE(fs::exists(start.entryPath())) << path;
    }
}

TEST(Autostart, TheDesktopsSwitchHoldsItOff) {
    TempFolder home;
    XdgStart start(home.file("autostart"), "/usr/bin/zenfa");
    struct Case {
        const char* extra;
        StartAnswer answer;
    };
    const Case cases[] = {{"Hidden=true\n", StartAnswer::heldOff},
                          {"X-GNOME-Autostart-enabled=false\n", StartAnswer::heldOff},
                          {"Hidden=false\n", StartAnswer::on},
                          {"[Desktop Action x]\nHidden=true\n", StartAnswer::on}};
    for (const Case& c : cases) {
        ASSERT_EQ(start.set(true), StartAnswer::on);
        std::ofstream(start.entryPath(), std::ios::app) << c.extra;
        EXPECT_EQ(start.read(), c.answer) << c.extra;
    }
}

TEST(Autostart, MendsAnEntryOfAnotherCopyOnly) {
    TempFolder home;
    XdgStart other(home.file("autostart"), "/old/place/zenfa");
    XdgStart here(home.file("autostart"), "/usr/bin/zenfa");
    here.mend();
    EXPECT_FALSE(fs::exists(here.entryPath()));  // a missing entry stays missing
    ASSERT_EQ(other.set(true), StartAnswer::on);
    here.mend();
    EXPECT_NE(textOf(here.entryPath()).find("Exec=\"/usr/bin/zenfa\" --hidden"), std::string::npos);
    EXPECT_EQ(here.read(), StartAnswer::on);
}

TEST(Autostart, TheEntryPassesTheDesktopEntryCheck) {
    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed (scripts/setup installs it)";
    TempFolder home;
    XdgStart start(home.file("autostart"), "/opt/Zenfa App/zenfa");
    ASSERT_EQ(start.set(true), StartAnswer::on);
    QProcess check;
    check.start(validate, {QString::fromStdString(start.entryPath())});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace zenfa::test
