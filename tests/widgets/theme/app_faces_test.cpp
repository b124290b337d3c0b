// App faces: names, the platform's answers, the one-shot change note and the switcher.
#include <gtest/gtest.h>

#include "core/runtime/channels.h"
#include "widgets/theme/app_faces.h"

namespace zenfa {
namespace {

class AppFaceTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        setFaceLabelLookup(nullptr);
        setFacePreferences(nullptr);
    }
    static void reset() {
        ChannelRegistry::instance().drop("zenfa/app_icon");
        ChannelRegistry::instance().drop("vesk/platform");
        AppFaceState::instance().setNow(std::nullopt);
        AppFaceState::instance().setLabel(std::nullopt);
    }
    static void answerGet(Json answer) {
        ChannelRegistry::instance().handle("zenfa/app_icon", "get", [answer](const Json&) { return answer; });
    }
};

TEST_F(AppFaceTest, NamesLabelsAndGlyphs) {
    struct Row { AppFace face; const char* name; const char* label; const char* glyph; };
    const Row rows[] = {
        {AppFace::zenfa, "zenfa", "Zenfa", "ic_plain_dot"},
        {AppFace::notes, "notes", "Notes", "ic_plain_notes"},
        {AppFace::weather, "weather", "Weather", "ic_plain_weather"},
        {AppFace::tasks, "tasks", "Tasks", "ic_plain_tasks"},
        {AppFace::news, "news", "News", "ic_plain_news"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(faceName(r.face), r.name);
        EXPECT_EQ(faceNamed(r.name), r.face);
        EXPECT_EQ(faceLabel(r.face), r.label);
        EXPECT_EQ(faceGlyph(r.face), r.glyph);
    }
    EXPECT_EQ(faceNamed("Notes"), std::nullopt);
    EXPECT_EQ(faceNamed(""), std::nullopt);
}

TEST_F(AppFaceTest, ReadingTextAndMapAnswers) {
    AppFaceState::instance().setLabel(QString("kept"));
    answerGet(Json("weather"));
    EXPECT_EQ(PlatformFaceChannel::read(), AppFace::weather);
    EXPECT_EQ(AppFaceState::instance().label(), QString("kept"));

    answerGet(Json{{"name", "tasks"}, {"label", 7}});
    EXPECT_EQ(PlatformFaceChannel::read(), AppFace::tasks);
    EXPECT_EQ(AppFaceState::instance().label(), std::nullopt);

    answerGet(Json{{"name", "tasks"}, {"label", "My tasks"}});
    EXPECT_EQ(PlatformFaceChannel::read(), AppFace::tasks);
    EXPECT_EQ(AppFaceState::instance().label(), QString("My tasks"));

    answerGet(Json{{"name", "calendar"}, {"label", "x"}});
    EXPECT_EQ(PlatformFaceChannel::read(), std::nullopt);
    EXPECT_EQ(AppFaceState::instance().label(), QString("My tasks"));

    answerGet(Json(42));
    EXPECT_EQ(PlatformFaceChannel::read(), std::nullopt);
}

TEST_F(AppFaceTest, TheFaceIsReadOnceThenRemembered) {
    int asked = 0;
    ChannelRegistry::instance().handle("zenfa/app_icon", "get", [&](const Json&) {
        ++asked;
        return Json("zenfa");
    });
    EXPECT_EQ(readAppFace(), AppFace::zenfa);
    EXPECT_EQ(readAppFace(), AppFace::zenfa);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(looksZenfa());
}

TEST_F(AppFaceTest, OnTheComputerNothingAnswers) {
    EXPECT_EQ(readAppFace(), std::nullopt);
    EXPECT_FALSE(looksZenfa());
    EXPECT_FALSE(PlatformFaceChannel::switchTo(AppFace::notes));
    EXPECT_EQ(switcherColor(std::nullopt)->rgba(), 0xFF202124u);
    EXPECT_EQ(switcherTitle(std::nullopt, QString("label")), "");
}

TEST_F(AppFaceTest, SwitchingAsksThePlatformWithTheName) {
    Json asked;
    ChannelRegistry::instance().handle("vesk/platform", "appIconSet", [&](const Json& args) {
        asked = args;
        return Json(true);
    });
    EXPECT_TRUE(PlatformFaceChannel::switchTo(AppFace::news));
    EXPECT_EQ(asked, (Json{{"icon", "news"}}));
    ChannelRegistry::instance().handle("vesk/platform", "appIconSet", [](const Json&) { return Json(nullptr); });
    EXPECT_FALSE(PlatformFaceChannel::switchTo(AppFace::news));
}

TEST_F(AppFaceTest, TheChangeNoteIsTakenOnce) {
    auto store = std::make_shared<MemoryKeyStore>();
    setFacePreferences(store);
    EXPECT_FALSE(takeFaceChanged());
    noteFaceChanged();
    EXPECT_EQ(store->read(kIconChangedKey), "true");
    EXPECT_TRUE(takeFaceChanged());
    EXPECT_FALSE(takeFaceChanged());
    EXPECT_EQ(store->read(kIconChangedKey), std::nullopt);
}

TEST_F(AppFaceTest, SwitcherTitleAndColour) {
    setFaceLabelLookup([](std::string_view key) { return key == "androidIconNotes" ? QString("Notizen") : QString(); });
    EXPECT_EQ(switcherTitle(AppFace::notes, std::nullopt), "Notizen");
    EXPECT_EQ(switcherTitle(AppFace::notes, QString("Notes+")), "Notes+");
    EXPECT_EQ(switcherTitle(AppFace::zenfa, QString("ignored")), "Zenfa");
    EXPECT_EQ(faceLabel(AppFace::zenfa), "Zenfa");
    EXPECT_EQ(switcherColor(AppFace::zenfa), std::nullopt);
    EXPECT_EQ(switcherColor(AppFace::notes)->rgba(), 0xFFD9C9A3u);
    EXPECT_EQ(switcherColor(AppFace::weather)->rgba(), 0xFF4A6A8Au);
    EXPECT_EQ(switcherColor(AppFace::tasks)->rgba(), 0xFF5F8268u);
    EXPECT_EQ(switcherColor(AppFace::news)->rgba(), 0xFF3A3F45u);
}

}  // namespace
}  // namespace zenfa
