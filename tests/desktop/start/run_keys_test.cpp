// The tray and autostart settings after unlock, and the containers' media
// keys following their databases.
#include <gtest/gtest.h>

#include <map>

#include <QCoroTask>

#include "desktop/host/desktop_run.h"
#include "desktop/start/container_keys.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa::test {
namespace {

class ScriptedTray : public TrayPlace {
public:
    std::vector<std::optional<bool>> answers;  // what shown() says, in turn; the last one repeats
    std::vector<std::string> calls;
    std::optional<TrayWords> words;
    std::optional<bool> shown() override {
        calls.push_back("shown");
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        if (answers.size() > 1) answers.erase(answers.begin());
        return a;
    }
    void show(const TrayWords& w) override {
        calls.push_back("show");
        words = w;
    }
    void hide() override { calls.push_back("hide"); }
};

class Run : public ::testing::Test {
protected:
    std::unique_ptr<DesktopRun> make() {
        auto run = std::make_unique<DesktopRun>(
            tray_, XdgStart(home_.file("autostart"), "/usr/bin/zenfa"),
            [this](const std::string& k) -> std::optional<std::string> {
                auto f = kept_.find(k);
                return f == kept_.end() ? std::nullopt : std::optional(f->second);
            },
            [this](const std::string& k, const std::string& v) -> QCoro::Task<void> {
                kept_[k] = v;
                co_return;
            });
        run->settleDelayMs = 50;
        return run;
    }
    template <typename T>
    void wait(T&& task) {
        bool done = false;
        auto w = [&](std::decay_t<T> t) -> QCoro::Task<void> {
            co_await std::move(t);
            done = true;
        };
        auto pending = w(std::move(task));
        ASSERT_TRUE(spinUntil([&] { return done; }, std::chrono::seconds(5)));
    }
    TempFolder home_;
    std::shared_ptr<ScriptedTray> tray_ = std::make_shared<ScriptedTray>();
    std::map<std::string, std::string> kept_;
};

TEST_F(Run, KeptSettingsReadTheirDefaults) {
    auto run = make();
    for (const char* text : {"[]", "not json", "{\"tray\":\"no\",\"hinted\":1}"}) {
        kept_[kRunEntry] = text;
        EXPECT_TRUE(run->trayOn()) << text;
        EXPECT_FALSE(run->trayHinted()) << text;
    }
    kept_[kRunEntry] = "[]";
    wait(run->markHinted());
    EXPECT_EQ(kept_[kRunEntry], "{\"hinted\":true}");
}

TEST_F(Run, BeginShowsTheWordsAndWaitsForTheIconToSettle) {
    tray_->answers = {false, true};
    auto run = make();
    wait(run->begin());
    ASSERT_TRUE(tray_->words);
    EXPECT_TRUE(tray_->words->hint.has_value());  // not hinted yet
    EXPECT_EQ(run->trayShown(), true);
    EXPECT_EQ(run->startState(), StartAnswer::off);

    wait(run->markHinted());
    run->sayTrayWords();
    EXPECT_FALSE(tray_->words->hint.has_value());
    run->sayTrayWords(true);  // locked words carry no hint and the locked tip
    EXPECT_NE(tray_->words->tip, trayWords(false, false).tip);
}

TEST_F(Run, TurningTheTrayOffHidesItAndIsKept) {
    tray_->answers = {true};
    auto run = make();
    wait(run->setTray(false));
    EXPECT_EQ(tray_->calls.back(), "hide");
    EXPECT_EQ(run->trayShown(), std::nullopt);
    EXPECT_FALSE(run->trayOn());
    auto again = make();
    EXPECT_FALSE(again->trayOn());
    wait(again->begin());
    EXPECT_EQ(std::count(tray_->calls.begin(), tray_->calls.end(), "show"), 0);
}

TEST_F(Run, AutostartThroughTheRun) {
    auto run = make();
    EXPECT_EQ(run->setStart(true), StartAnswer::on);
    EXPECT_EQ(run->startState(), StartAnswer::on);
    EXPECT_FALSE(run->startRefused());
    EXPECT_EQ(run->setStart(false), StartAnswer::off);
    DesktopRun quoted(tray_, XdgStart(home_.file("autostart"), "/opt/a\"b/zenfa"), [](const std::string&) {
        return std::optional<std::string>();
    }, [](const std::string&, const std::string&) -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(quoted.setStart(true), StartAnswer::refused);
    EXPECT_TRUE(quoted.startRefused());
    EXPECT_EQ(quoted.startState(), StartAnswer::off);
}

TEST(ContainerKeysTest, KeysFollowTheOpenDatabases) {
    auto areas = std::make_shared<SealedAreas>("/d/docs", "/d/support", std::string("/d/tmp"), SecureBytes(32),
                                               std::nullopt);
    std::vector<std::string> swept;
    ContainerKeys keys(areas, [&](const std::string& s) { swept.push_back(s); });
    keys.opened("vesk", "", "x'00'");
    keys.opened("vesk", "", "x'00'");
    EXPECT_EQ(swept, std::vector<std::string>{""});  // only the first opening sweeps
    EXPECT_TRUE(areas->keyFor("/d/docs/media/a.jpg").has_value());
    keys.closed("vesk", "");
    EXPECT_TRUE(areas->keyFor("/d/docs/media/a.jpg").has_value());
    keys.closed("vesk", "");
    EXPECT_ANY_THROW(areas->keyFor("/d/docs/media/a.jpg"));
    EXPECT_EQ(keys.openCount("vesk"), 0);

    // A container never opened: its area key (put by an early lookup) goes by the given suffix.
    areas->putKey("_k3", SecureBytes(32));
    EXPECT_NO_THROW(keys.closed("k3", "_k3"));
    EXPECT_ANY_THROW(areas->keyFor("/d/docs/media_k3/a.jpg"));

    keys.opened("k2", "_k2", "x'01'");
    keys.closeAll();
    EXPECT_ANY_THROW(areas->keyFor("/d/docs/media_k2/a.jpg"));
}

}  // namespace
}  // namespace zenfa::test
