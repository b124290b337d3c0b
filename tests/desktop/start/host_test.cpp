// The in-process platform answers and the host's wipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QCoroTask>
#include <QTimer>
#include <qcorotimer.h>

#include "core/runtime/channels.h"
#include "desktop/host/desktop_host.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

namespace fs = std::filesystem;

class HostAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<DesktopHost>(temp_.file("data"));
        host_->exitProcess = [this](int code) { exits_.push_back(code); };
        host_->startAgain = [this](const std::string& linkNext) {
            relaunches_.push_back(linkNext);
            return true;
        };
        host_->sealForgetLimit = host_->startOffLimit = host_->databaseCloseLimit = std::chrono::milliseconds(200);
        installDesktopAnswers(*host_);
    }
    Json ask(const char* channel, const char* method, const Json& arguments = {}) {
        return ChannelRegistry::instance().invoke(channel, method, arguments);
    }
    TempFolder temp_;
    std::unique_ptr<DesktopHost> host_;
    std::vector<int> exits_;
    std::vector<std::string> relaunches_;
};

TEST_F(HostAnswers, AnswersThePlatformQuestions) {
    EXPECT_EQ(ask(kPlatformChannel, "bootCount"), -1);
    EXPECT_TRUE(ask(kPlatformChannel, "lastExit").is_null());
    EXPECT_EQ(ask(kPlatformChannel, "openFile"), "refused");
    EXPECT_EQ(ask(kPlatformChannel, "notificationsEnabled"), true);
    EXPECT_EQ(ask(kPlatformChannel, "setSecure", Json{{"on", true}}), false);
    EXPECT_EQ(ask(kToolsChannel, "freeBytes"), -1);
    EXPECT_TRUE(ask(kToolsChannel, "takeSharedFiles").is_null());
    const std::int64_t booted = ask(kPlatformChannel, "bootedAtMs").get<std::int64_t>();
    EXPECT_GT(booted, 0);
    EXPECT_GE(ask(kPlatformChannel, "processUptimeMs").get<std::int64_t>(), 0);
}

TEST_F(HostAnswers, UnknownMethodsAndSilentChannelsFindNoHandler) {
    EXPECT_THROW(ask(kPlatformChannel, "noSuchMethod"), MissingChannelHandler);
    EXPECT_THROW(ask("zenfa/pdf", "render"), MissingChannelHandler);
}

TEST_F(HostAnswers, CopyInNeedsAFileAndTheKeyStoreChannelRefuses) {
    const std::string file = temp_.file("photo.jpg");
    std::ofstream(file) << "jpeg";
    EXPECT_EQ(ask(kToolsChannel, "copyIn", Json{{"uri", file}}), file);
    try {
        ask(kToolsChannel, "copyIn", Json{{"uri", temp_.file("gone.jpg")}});
        FAIL() << "a missing file was answered";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), "read");
    }
    try {
        ask(kKeyStoreChannel, "read", Json{{"key", "vesk.db.passphrase"}});
        FAIL() << "the platform key store answered";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), "desktop");
        EXPECT_STREQ(e.what(), "secrets live in the vault on desktop");
    }
    const auto picked = pickedAt(file);
    ASSERT_TRUE(picked);
    EXPECT_EQ((*picked)["name"], "photo.jpg");
    EXPECT_EQ((*picked)["size"], 4);
    EXPECT_EQ((*picked)["inPlace"], true);
    EXPECT_FALSE(pickedAt(temp_.file("gone.jpg")));
}

TEST_F(HostAnswers, UptimeFromTheProcFile) {
    struct Case {
        const char* text;
        std::int64_t ms;
    };
    const Case cases[] = {{"12345.678 9999.00\n", 12345678}, {"0.0005 1\n", 1}, {"abc 1\n", 0}, {"", 0}, {"12x 3", 0}};
    for (const Case& c : cases) {
        std::ofstream(temp_.file("uptime")) << c.text;
        EXPECT_EQ(DesktopHost::uptimeMs(temp_.file("uptime")), c.ms) << c.text;
    }
    EXPECT_EQ(DesktopHost::uptimeMs(temp_.file("none")), 0);
}

TEST_F(HostAnswers, AWipeGoesOnPastAHangingHookAndEndsTheProcess) {
    std::vector<std::string> steps;
    int hangsEnded = 0;
    fs::create_directories(temp_.file("data/docs"));
    std::ofstream(temp_.file("data/docs/vesk.db")) << "db";
    std::ofstream(temp_.file("data/lock")) << "";
    host_->vaultDrop = [&] { steps.push_back("vault"); };
    host_->sealForget = [&]() -> QCoro::Task<void> {
        steps.push_back("seal");
        QTimer hang;
        hang.setSingleShot(true);
        hang.start(700);
        co_await hang;  // well beyond the limit
        ++hangsEnded;
    };
    host_->startOff = [&]() -> QCoro::Task<void> {
        steps.push_back("start off");
        throw std::runtime_error("no autostart here");
        co_return;
    };
    host_->databaseClose = [&]() -> QCoro::Task<void> {
        steps.push_back("databases");
        co_return;
    };
    host_->engineFilesDestroy = [&] { steps.push_back("engine"); };

    // "link" given as text is not a wish to link.
    ask(kPlatformChannel, "wipe", Json{{"link", "true"}});
    ASSERT_TRUE(spinUntil([&] { return !exits_.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(steps, (std::vector<std::string>{"vault", "seal", "start off", "databases", "engine"}));
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_TRUE(relaunches_.empty());
    EXPECT_FALSE(fs::exists(temp_.file("data/docs")));
    EXPECT_TRUE(fs::exists(temp_.file("data/lock")));

    exits_.clear();
    ask(kPlatformChannel, "wipe", Json{{"link", true}});
    ASSERT_TRUE(spinUntil([&] { return !exits_.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(relaunches_, std::vector<std::string>{"1"});
    ASSERT_TRUE(spinUntil([&] { return hangsEnded == 2; }, std::chrono::seconds(5)));
}

TEST(DesktopDbSet, ClosesEachOpenDatabaseOnce) {
    DesktopDb db;
    std::vector<int> closed;
    db.opened(1, [&] { closed.push_back(1); });
    db.opened(2, [&] { throw std::runtime_error("busy"); });
    db.opened(3, [&] { closed.push_back(3); });
    db.closed(3);  // closed by its owner already
    QCoro::waitFor(db.closeAll());
    EXPECT_EQ(closed, std::vector<int>{1});
    EXPECT_FALSE(db.isOpen(2));
    QCoro::waitFor(db.closeAll());
    EXPECT_EQ(closed, std::vector<int>{1});
}

}  // namespace
}  // namespace zenfa::test
