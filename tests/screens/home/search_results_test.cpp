// The search results: how many hits a chat's card shows and what "more"
// brings, the photo grid and the hit rows' leads, names of groups, rooms and
// the developer chat, and the results' pictures in both palettes and in a
// right-to-left layout.
#include "screens/home/search_results.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "core/fs/file_system.h"
#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "screens/home/page_fixture.h"
#include "screens/home/search_screen.h"
#include "screens/home/surface_page.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/media_picture.h"
#include "widgets/reference_image.h"

namespace zenfa::home {
namespace {

MessageHit hit(const std::string& uid, const std::string& text) {
    MessageHit h;
    h.uid = uid;
    h.text = text;
    h.who = "Ines";
    h.writtenAt = 1'700'000'000'000;
    return h;
}

ChatHits blockOf(int hits, std::optional<std::string> group = std::nullopt) {
    ChatHits b;
    if (group) b.groupId = group;
    else b.peer = "maple-owl";
    b.name = group ? "Porch crew" : "Ines";
    for (int i = 0; i < hits; ++i) b.hits.push_back(hit("u" + std::to_string(i), "the lantern " + std::to_string(i)));
    return b;
}

class Results : public test::PageFixture {
protected:
    ~Results() override { settle(4); }  // the pictures' reads come back before the test ends
    ChatBlock* make(const ChatHits& b, SearchKind kind, bool allShown = false) {
        auto* block = keep(new ChatBlock(b, "lantern", kind, allShown, false,
                                         [this](auto g, auto p, auto uid) { opens.push_back({g, p, uid}); },
                                         [this] { ++showAll; }));
        block->resize(388, block->heightForWidth(388));
        return block;
    }
    int shownTaps(ChatBlock* b) {
        int n = 0;
        for (const auto& t : b->taps())
            if (t && !t->isHidden() && t != b->more()) ++n;
        return n;
    }
    struct Open {
        std::optional<std::string> group, peer, uid;
    };
    std::vector<Open> opens;
    int showAll = 0;
};

TEST_F(Results, ABlockShowsThreeHitsOrNinePhotosAndMoreShowsTheRest) {
    struct Case {
        int hits;
        SearchKind kind;
        bool more;
        int shown;  // taps shown besides "more", the head included
    } cases[] = {{3, SearchKind::all, false, 4}, {4, SearchKind::all, true, 4}, {9, SearchKind::photos, false, 10},
                 {10, SearchKind::photos, true, 10}};
    for (const Case& c : cases) {
        ChatHits b = blockOf(c.hits);
        if (c.kind == SearchKind::photos)
            for (auto& h : b.hits) h.mediaPath = "/nowhere/" + h.uid + ".jpg";
        ChatBlock* block = make(b, c.kind);
        EXPECT_EQ(block->more() != nullptr, c.more) << c.hits;
        EXPECT_EQ(shownTaps(block), c.shown) << c.hits;
        if (!block->more()) continue;
        EXPECT_EQ(block->more()->label(), q(l10n().searchMore(1)));
        block->more()->activate();
        EXPECT_EQ(shownTaps(block), c.hits + 1);
        EXPECT_TRUE(block->more()->isHidden());
    }
    EXPECT_EQ(showAll, 2);
    // A block that was opened in full comes back in full.
    EXPECT_EQ(shownTaps(make(blockOf(5), SearchKind::all, true)), 6);
}

TEST_F(Results, TheGrowingBlockEasesToItsNewHeight) {
    motion::setMotionStill(false);
    ChatBlock* block = make(blockOf(6), SearchKind::all);
    const int before = block->heightForWidth(388);
    block->more()->activate();
    clock.advance(std::chrono::milliseconds(60));
    QCoreApplication::processEvents();
    const int during = block->heightForWidth(388);
    settle();
    const int after = block->heightForWidth(388);
    EXPECT_LT(before, during);
    EXPECT_LT(during, after);
}

TEST_F(Results, ThePhotoGridSkipsHitsWithoutAPictureAndTilesOpenTheirMessage) {
    ChatHits b = blockOf(5);
    for (int i : {0, 2, 4}) b.hits[std::size_t(i)].mediaPath = "/nowhere/p.jpg";
    ChatBlock* block = make(b, SearchKind::photos);
    EXPECT_EQ(block->tileCount(), 3);
    EXPECT_EQ(block->more(), nullptr);
    auto* tile = block->findChild<kit::PressScale*>("tile_u2");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->label().toStdString().rfind("Photo from Ines, ", 0), 0u);
    tile->activate();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].uid, "u2");
    EXPECT_EQ(opens[0].peer, "maple-owl");
    // Columns: 3, and on the computer as many 164-pixel columns as fit.
    EXPECT_EQ(photoColumns(800, false), 3);
    EXPECT_EQ(photoColumns(364, true), 3);
    EXPECT_EQ(photoColumns(800, true), 5);
}

TEST_F(Results, AHitRowLeadsWithItsPictureOrTheIconOfItsKind) {
    struct Case {
        const char* what;
        bool poll, video;
        std::optional<std::string> media, file;
        std::string text;
        const char* icon;
        bool picture;
        const char* body;
    } cases[] = {
        {"poll with a picture", true, false, "/nowhere/a.jpg", std::nullopt, "Pick  ·  a · b", "bars", false,
         "Pick  ·  a · b"},
        {"video", false, true, std::nullopt, "clip.MOV", "", "camera", false, "clip.MOV"},
        {"file", false, false, std::nullopt, "notes.pdf", "see this", "page", false, "see this"},
        {"photo", false, false, "/nowhere/b.jpg", std::nullopt, "", "", true, ""},
        {"text", false, false, std::nullopt, std::nullopt, "", "", false, ""},
    };
    for (const Case& c : cases) {
        MessageHit h = hit("x", c.text);
        h.poll = c.poll;
        h.video = c.video;
        h.mediaPath = c.media;
        h.fileName = c.file;
        HitRow row(h, "lantern", false, {});
        EXPECT_STREQ(row.iconName(), c.icon) << c.what;
        EXPECT_EQ(row.picture() != nullptr, c.picture) << c.what;
        EXPECT_EQ(row.body(), QString::fromUtf8(c.body)) << c.what;
    }
}

TEST(SearchNames, GroupsRoomsAndTheDeveloperChatAreFoundByName) {
    const std::int64_t now = 10'000'000;
    auto group = [](std::string id, std::string name) {
        GroupPreview g;
        g.groupId = std::move(id);
        g.name = std::move(name);
        g.memberCount = 1;
        return g;
    };
    GroupPreview plain = group("g1", "Lantern club");
    GroupPreview ended = group("g2", "Old lanterns");
    ended.endLine = "Ended by Ines";
    GroupPreview waiting = group("r1", "Lantern room");
    waiting.expiresAt = now + 3'600'000;
    waiting.joiningAt = now - 30'000;
    GroupPreview silent = waiting;
    silent.groupId = "r2";
    silent.joiningAt = now - 180'000;
    GroupPreview full = waiting;
    full.groupId = "r3";
    GroupPreview other = group("g3", "Porch");
    DevLine dev;
    dev.chatId = "dev:m1";
    const auto& t = l10n();
    const auto names = matchGroupNames({plain, ended, waiting, silent, full, other}, dev, "LANTERN", now,
                                       [](const std::string& id) { return id == "r3"; });
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0].line, t.groupInfo1Member(1));
    EXPECT_EQ(names[1].line, "Ended by Ines");
    EXPECT_EQ(names[2].line, t.roomJoinWaitingToJoin());
    EXPECT_EQ(names[3].line, t.serversNotAnswering());
    EXPECT_EQ(names[4].line, t.roomJoinFullShort());
    EXPECT_EQ(names[4].groupId, "r3");
    // The developer by name; not once archived.
    const auto devs = matchGroupNames({}, dev, "teod", now, {});
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(devs[0].peer, "dev:m1");
    EXPECT_EQ(devs[0].name, t.devRowTitle());
    dev.archived = true;
    EXPECT_TRUE(matchGroupNames({}, dev, "teod", now, {}).empty());
}

TEST_F(Results, TheResultsLookTheSameInBothPalettesAndRightToLeft) {
    // One real picture and one that cannot be read (its placeholder).
    QTemporaryDir dir;
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(0x3A, 0x7C, 0x9E));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const std::string path = (dir.path() + "/porch.png").toStdString();
    files().write(path, std::span(reinterpret_cast<const std::uint8_t*>(png.data()), std::size_t(png.size())));

    ChatHits group = blockOf(2, "g1");
    group.hits[0].who = "You";
    group.hits[0].outgoing = true;
    group.hits[1].fileName = "lantern-plans.pdf";
    ChatHits photos = blockOf(4);
    photos.hits[0].mediaPath = path;
    photos.hits[1].mediaPath = "/nowhere/gone.jpg";
    photos.hits[2].mediaPath = path;
    photos.hits[3].mediaPath = path;
    NameHit name{std::nullopt, "maple-owl", "Lantern Ines", "maple-owl", 3};
    for (bool rtl : {false, true}) {
        for (bool light : {false, true}) {
            VeskColors::setLight(light);
            QWidget page;
            page.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            auto* column = new QWidget;
            auto* box = new QVBoxLayout(column);
            box->setSpacing(4);
            box->addWidget(new NameRow(name, "lantern", {}));
            box->addWidget(new ChatBlock(group, "lantern", SearchKind::all, false, false, {}, {}));
            box->addWidget(new ChatBlock(photos, "lantern", SearchKind::photos, false, false, {}, {}));
            test::putOnSurface(page, column, 400, QMargins(6, 6, 6, 6));
            test::renderOffscreen(&page);
            settle();  // the pictures are decoded on a worker
            const QString name = QString("search-blocks-%1%2").arg(rtl ? "rtl-" : "", light ? "light" : "dark");
            if (rtl && light) continue;  // one right-to-left picture is enough
            test::expectLooksLikeReference(test::renderOffscreen(&page),
                                           test::sourceFolder("tests/screens/home/reference"), name);
        }
    }
}

}  // namespace
}  // namespace zenfa::home
