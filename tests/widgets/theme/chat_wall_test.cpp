// Chat wallpapers: reading through the session, the dim cache, the veil and the pick.
#include <gtest/gtest.h>

#include <map>

#include <QBuffer>
#include <QImage>

#include <qcoro/qcorotask.h>

#include "widgets/theme/chat_wall.h"

namespace zenfa {
namespace {

template <typename T>
T run(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

// A session over maps; `fail` makes every read throw.
class FakeSession : public WallSession {
public:
    std::map<std::string, std::string> peerNames, groupNames;
    std::map<std::string, PhotoBytes> photos;
    std::optional<DefaultWallRecord> fallback;
    std::optional<double> dim;
    int dimReads = 0;
    bool fail = false, failStore = false;
    int live = 0, vault = 0;

    QCoro::Task<std::optional<std::string>> getAtmosphere(std::string peer) override {
        if (fail) throw std::runtime_error("gone");
        auto it = peerNames.find(peer);
        co_return it == peerNames.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    QCoro::Task<std::optional<std::string>> getGroupAtmosphere(std::string group) override {
        auto it = groupNames.find(group);
        co_return it == groupNames.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    QCoro::Task<PhotoBytes> chatPhotoOf(std::string chat, bool group) override {
        auto it = photos.find(group ? "group:" + chat : chat);
        co_return it == photos.end() ? nullptr : it->second;
    }
    QCoro::Task<std::optional<DefaultWallRecord>> defaultWallpaper() override {
        if (fail) throw std::runtime_error("gone");
        co_return fallback;
    }
    QCoro::Task<std::optional<double>> wallDim() override {
        ++dimReads;
        if (fail) throw std::runtime_error("gone");
        co_return dim;
    }
    QCoro::Task<> setWallDim(double value) override {
        if (failStore) throw std::runtime_error("full");
        dim = value;
        co_return;
    }
    const void* liveDb() const override { return &live; }
    const void* vaultDb() const override { return &vault; }
};

PhotoBytes bytes(const char* text) { return std::make_shared<const QByteArray>(text); }

QByteArray png(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

class ChatWallTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = std::make_shared<FakeSession>();
        setWallSessionSource([this] { return session; });
        forgetWallDimCache();
    }
    void TearDown() override {
        setWallSessionSource(nullptr);
        setWallPickPorts({});
        forgetWallDimCache();
    }
    std::shared_ptr<FakeSession> session;
};

TEST(ChatWallValue, IdentityEqualityAndContentSameness) {
    PhotoBytes a = bytes("jpeg"), b = bytes("jpeg");
    EXPECT_FALSE((ChatWall{Atmo::none, a} == ChatWall{Atmo::none, b}));
    EXPECT_TRUE((ChatWall{Atmo::none, a}.sameAs(ChatWall{Atmo::none, b})));
    EXPECT_TRUE((ChatWall{Atmo::none, a} == ChatWall{Atmo::none, a}));
    EXPECT_FALSE((ChatWall{Atmo::rain, a}.sameAs(ChatWall{Atmo::none, a})));
    EXPECT_FALSE((ChatWall{Atmo::none, a}.sameAs(ChatWall{})));
    EXPECT_TRUE(ChatWall{}.sameAs(ChatWall{}));
    EXPECT_EQ(ChatWall{Atmo::rain}.hash(), ChatWall{Atmo::rain}.hash());
}

TEST_F(ChatWallTest, ChatsReadTheirOwnNameThePhotoOrTheDefault) {
    PhotoBytes photo = bytes("photo bytes");
    session->peerNames = {{"alice", "rain"}, {"bob", "photo"}, {"carol", "photo"}, {"dave", "newerAtmo"}};
    session->photos = {{"bob", photo}, {"group:g1", photo}};
    session->groupNames = {{"g1", "photo"}, {"g2", "dots"}};
    session->fallback = DefaultWallRecord{"paper", nullptr};

    EXPECT_EQ(run(chatWall("alice")), (ChatWall{Atmo::rain}));
    EXPECT_EQ(run(chatWall("bob")), (ChatWall{Atmo::none, photo}));
    EXPECT_TRUE(run(chatWall("carol")).empty());  // photo row gone: nothing, not the default
    EXPECT_TRUE(run(chatWall("dave")).empty());   // unknown name
    EXPECT_EQ(run(chatWall("erin")), (ChatWall{Atmo::paper}));  // follows the default
    EXPECT_EQ(run(chatWall("g1", true)), (ChatWall{Atmo::none, photo}));
    EXPECT_EQ(run(chatWall("g2", true)), (ChatWall{Atmo::dots}));
    EXPECT_TRUE(run(followsDefault("erin")));
    EXPECT_FALSE(run(followsDefault("alice")));

    session->fallback = DefaultWallRecord{"photo", photo};
    EXPECT_EQ(run(defaultWall()), (ChatWall{Atmo::none, photo}));
    session->fallback = DefaultWallRecord{"photo", nullptr};
    EXPECT_TRUE(run(defaultWall()).empty());
    session->fallback.reset();
    EXPECT_TRUE(run(defaultWall()).empty());

    session->fail = true;
    EXPECT_TRUE(run(chatWall("alice")).empty());
    EXPECT_TRUE(run(defaultWall()).empty());
}

TEST_F(ChatWallTest, DimIsCachedPerDatabaseAndKeptAtOnce) {
    session->dim = 0.3;
    EXPECT_EQ(knownWallDim(), std::nullopt);
    EXPECT_EQ(run(readWallDim()), 0.3);
    EXPECT_EQ(run(readWallDim()), 0.3);
    EXPECT_EQ(session->dimReads, 1);
    EXPECT_EQ(knownWallDim(), 0.3);

    const int revision = WallNotifiers::instance().dimRevision();
    run(keepWallDim(0.7));
    EXPECT_EQ(knownWallDim(), 0.7);
    EXPECT_EQ(session->dim, 0.7);
    EXPECT_EQ(WallNotifiers::instance().dimRevision(), revision + 1);

    // A failed store keeps the cached value.
    session->failStore = true;
    run(keepWallDim(0.2));
    EXPECT_EQ(knownWallDim(), 0.2);

    // Another container's database: the cache does not answer for it.
    auto other = std::make_shared<FakeSession>();
    other->dim = 0.9;
    setWallSessionSource([&] { return other; });
    EXPECT_EQ(knownWallDim(), std::nullopt);
    EXPECT_EQ(run(readWallDim()), 0.9);
    other->dim = std::numeric_limits<double>::infinity();
    forgetWallDimCache();
    EXPECT_EQ(run(readWallDim()), std::nullopt);
}

TEST_F(ChatWallTest, NoSessionMeansNoDimAndNothingKept) {
    setWallSessionSource([]() -> std::shared_ptr<WallSession> { throw std::runtime_error("no session yet"); });
    const int revision = WallNotifiers::instance().dimRevision();
    run(keepWallDim(0.5));
    EXPECT_EQ(WallNotifiers::instance().dimRevision(), revision);
    EXPECT_EQ(run(readWallDim()), std::nullopt);
    EXPECT_EQ(knownWallDim(), std::nullopt);
}

TEST(WallVeil, SamplesAndStrengths) {
    QImage single(40, 30, QImage::Format_RGB32);
    single.fill(qRgb(10, 200, 30));
    const auto samples = photoSamples(png(single));
    ASSERT_TRUE(samples.has_value());
    ASSERT_EQ(samples->size(), 64u);
    for (QRgb s : *samples) EXPECT_EQ(s, qRgb(10, 200, 30));
    EXPECT_EQ(photoSamples(QByteArray("not an image")), std::nullopt);

    const QRgb darkInk = 0xFF0D0B09, lightInk = 0xFFF2ECDF;
    EXPECT_EQ(veilFor(std::nullopt, lightInk, true), 0.6);
    EXPECT_EQ(veilFor(std::vector<QRgb>{}, darkInk, false), 0.55);

    const std::vector<QRgb> white(64, qRgb(255, 255, 255)), black(64, qRgb(0, 0, 0));
    EXPECT_EQ(veilFor(white, darkInk, false), 0.55);  // never dark enough: the ceiling
    EXPECT_EQ(veilFor(black, darkInk, false), 0.4);   // dark already: the floor
    EXPECT_EQ(veilFor(white, lightInk, true), 0.4);
    // Black lightened by the light ink reaches 0.55 a little below the ceiling.
    const double lifted = veilFor(black, lightInk, true);
    EXPECT_GT(lifted, 0.8);
    EXPECT_LT(lifted, 0.86);
    EXPECT_EQ(veilFor(std::vector<QRgb>(64, qRgb(0, 0, 0)), 0xFF000000, true), 0.86);  // never bright enough

    // A mid grey: the smallest strength that meets the target.
    const std::vector<QRgb> grey(64, qRgb(128, 128, 128));
    const double t = veilFor(grey, darkInk, false);
    EXPECT_GT(t, 0.4);
    EXPECT_LT(t, 0.55);
    auto veiledLuminance = [&](double strength) {
        const double c = 128 + (13 - 128) * strength, g = 128 + (11 - 128) * strength, b = 128 + (9 - 128) * strength;
        return luminance(qRgb(int(std::lround(c)), int(std::lround(g)), int(std::lround(b))));
    };
    EXPECT_NEAR(veiledLuminance(t), 0.06, 0.003);

    // The dim value rules only in the dark palette, up to 0.8.
    EXPECT_EQ(photoVeil(white, darkInk, 0.95, false), 0.8);
    EXPECT_EQ(photoVeil(white, darkInk, 0.2, false), 0.2);
    EXPECT_EQ(photoVeil(white, lightInk, 0.95, true), 0.4);
    EXPECT_EQ(photoVeil(white, darkInk, std::nullopt, false), 0.55);
}

TEST_F(ChatWallTest, PickingKeepsACleanedPhotoInTheSameSessionOnly) {
    int shredded = 0;
    int askedSide = 0, askedQuality = 0;
    std::optional<std::string> picked = "/tmp/pick.jpg";
    bool readFails = false, lockDrops = false;
    std::optional<QByteArray> cleaned = QByteArray("clean");
    setWallPickPorts({
        .pickUnderHold = [&](int side, int quality) -> QCoro::Task<std::optional<std::string>> {
            askedSide = side;
            askedQuality = quality;
            if (lockDrops) throw LockDropped();
            co_return picked;
        },
        .readPicked = [&](const std::string&) -> QByteArray {
            if (readFails) throw std::runtime_error("unreadable");
            return QByteArray("raw");
        },
        .shredPicked = [&] { ++shredded; },
        .cleanPhoto = [&](QByteArray) -> QCoro::Task<std::optional<QByteArray>> { co_return cleaned; },
        .screenLongSide = [] { return 1919.2; },
    });
    QByteArray stored;
    bool storeOk = true;
    KeepStep keep = [&](std::shared_ptr<WallSession>, QByteArray b) -> QCoro::Task<bool> {
        stored = b;
        co_return storeOk;
    };
    std::vector<Picked> failures;
    auto onFailed = [&](Picked p) { failures.push_back(p); };

    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::kept);
    EXPECT_EQ(stored, "clean");
    EXPECT_EQ(askedSide, 1920);
    EXPECT_EQ(askedQuality, 82);
    EXPECT_EQ(shredded, 1);

    storeOk = false;
    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::missed);
    readFails = true;
    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::unclean);
    EXPECT_EQ(shredded, 3);  // shredded even when the read failed
    readFails = false;
    cleaned.reset();
    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::unclean);
    EXPECT_EQ(failures, (std::vector<Picked>{Picked::missed, Picked::unclean, Picked::unclean}));

    picked.reset();
    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::none);
    lockDrops = true;
    EXPECT_EQ(run(pickWallpaperPhoto(onFailed, keep)), Picked::none);
    EXPECT_EQ(failures.size(), 3u);

    // The session changed while cleaning: not kept anywhere.
    cleaned = QByteArray("clean");
    auto before = session;
    auto other = std::make_shared<FakeSession>();
    setWallSessionSource([&] { return other; });
    stored.clear();
    EXPECT_EQ(run(keepPicked(before, QByteArray("raw"), keep)), Picked::none);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_EQ(wallPickSide(4000), 2048);
}

}  // namespace
}  // namespace zenfa
