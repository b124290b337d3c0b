// Licence notices: the four files, the package registry and the joined list.
#include <gtest/gtest.h>

#include "core/fs/file_system.h"
#include "support/temp_folder.h"
#include "widgets/theme/licence_notices.h"

namespace zenfa {
namespace {

class LicenceTest : public ::testing::Test {
protected:
    void put(const char* name, const std::string& text) {
        fs.write(joinPath(temp.path(), name),
                 std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    const std::string& folder() const { return temp.path(); }
    test::TempFolder temp;
    PlainFileSystem fs;
};

TEST_F(LicenceTest, NativePartsPointAtSharedTextsAndMayHaveNoVersion) {
    put("native.json", R"({"licences": ["MIT text", "BSD text"],
        "voice": [{"name": "whisper", "texts": [0, 1], "version": null, "licence": "MIT"},
                  {"name": "plain", "texts": [], "version": "1.0", "licence": "BSD"}],
        "translation": [{"name": "marian", "texts": [0], "version": "2", "licence": "MIT"}]})");
    const NativeLicences loaded = loadNativeLicences(folder());
    ASSERT_EQ(loaded.voice.size(), 2u);
    EXPECT_EQ(loaded.voice[0], (LicencedPart{"whisper", std::nullopt, "MIT", {"MIT text", "BSD text"}}));
    EXPECT_TRUE(loaded.voice[1].texts.empty());
    EXPECT_EQ(loaded.translation[0].texts, std::vector<std::string>{"MIT text"});
}

TEST_F(LicenceTest, EveryFaultFailsTheWholeLoad) {
    const char* broken[] = {
        "not json",
        R"({"licences": ["a"], "voice": [], "translation": [{"name": "x", "texts": [1], "licence": "MIT"}]})",
        R"({"licences": ["a"], "voice": [], "translation": [{"name": 5, "texts": [], "licence": "MIT"}]})",
        R"({"licences": ["a"], "voice": [], "translation": [{"name": "x", "texts": [0]}]})",
        R"({"licences": ["a"], "voice": [], "translation": [{"name": "x", "texts": ["0"], "licence": "MIT"}]})",
        R"({"licences": [{"text": "a"}], "voice": [], "translation": []})",
        R"({"licences": ["a"], "voice": []})",
    };
    for (const char* text : broken) {
        put("native.json", text);
        EXPECT_THROW(loadNativeLicences(folder()), LicenceLoadError) << text;
    }
    EXPECT_THROW(loadEngineLicences(folder()), LicenceLoadError);  // missing file
    EXPECT_THROW(loadGpl(folder()), LicenceLoadError);
}

TEST_F(LicenceTest, EngineAndSignalFiles) {
    put("engine.json", R"({"licences": [{"text": "ISC text"}],
        "parts": [{"name": "libsodium", "texts": [0], "version": "1.0.18", "licence": "ISC"}],
        "data": [{"name": "Fraunces", "texts": [0], "licence": "OFL-1.1"}]})");
    const EngineLicences engine = loadEngineLicences(folder());
    EXPECT_EQ(engine.parts[0].version, "1.0.18");
    EXPECT_EQ(engine.data[0].version, std::nullopt);

    put("signal.json", R"({"licences": [{"id": "MIT", "text": "mit"}, {"id": "AGPL-3.0-only", "text": "affero"}],
        "components": [{"name": "zenfa_signal", "texts": [1], "version": "4", "licence": "AGPL-3.0-only"}]})");
    const SignalLicences signal = loadSignalLicences(folder());
    EXPECT_EQ(signal.agpl, "affero");
    EXPECT_EQ(signal.components[0].texts, std::vector<std::string>{"affero"});

    // A null version is not allowed here, nor a file without the AGPL text.
    put("signal.json", R"({"licences": [{"id": "AGPL-3.0", "text": "a"}],
        "components": [{"name": "x", "texts": [], "version": null, "licence": "MIT"}]})");
    EXPECT_THROW(loadSignalLicences(folder()), LicenceLoadError);
    put("signal.json", R"({"licences": [{"id": "GPL-3.0", "text": "g"}], "components": []})");
    EXPECT_THROW(loadSignalLicences(folder()), LicenceLoadError);
}

class ListRegistry : public LicenceRegistry {
public:
    std::vector<LicenceEntry> entries;
    std::size_t at = 0;
    bool failAtEnd = false, closed = false;
    std::optional<LicenceEntry> next() override {
        if (at < entries.size()) return entries[at++];
        if (failAtEnd) throw std::runtime_error("registry broke");
        return std::nullopt;
    }
    void close() override { closed = true; }
};

TEST(PackageLicences, RenderedPerPackageAndSortedIgnoringCase) {
    ListRegistry registry;
    registry.entries = {
        {{"zlib"}, {{"zlib licence", 0}}},
        {{"Args", "crypto"}, {{"Heading", 0}, {"indented", 1}, {"deeper", 2}}},
        {{"crypto"}, {{"second notice", 0}}},
    };
    const std::vector<LicencedPart> parts = loadPackageLicences(registry);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "Args");
    EXPECT_EQ(parts[1].name, "crypto");
    EXPECT_EQ(parts[2].name, "zlib");
    EXPECT_EQ(parts[0].texts, std::vector<std::string>{"Heading\n\n    indented\n\n        deeper"});
    EXPECT_EQ(parts[1].texts.size(), 2u);
    EXPECT_EQ(parts[1].texts[1], "second notice");
    EXPECT_EQ(parts[0].version, std::nullopt);
    EXPECT_TRUE(registry.closed);

    ListRegistry failing;
    failing.failAtEnd = true;
    EXPECT_THROW(loadPackageLicences(failing), std::runtime_error);
    EXPECT_TRUE(failing.closed);

    const std::vector<LicencedPart> joined =
        appParts(parts, {LicencedPart{"Fraunces", "5", "OFL-1.1", {}}, LicencedPart{"bzip", {}, {}, {}}});
    std::vector<std::string> names;
    for (const auto& p : joined) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Args", "bzip", "crypto", "Fraunces", "zlib"}));
}

TEST(ShippedNotices, AllFiveLoad) {
    EXPECT_NO_THROW(loadNativeLicences());
    const EngineLicences engine = loadEngineLicences();
    EXPECT_FALSE(engine.parts.empty());
    EXPECT_FALSE(engine.data.empty());
    EXPECT_NE(loadSignalLicences().agpl.find("AFFERO"), std::string::npos);
    EXPECT_NE(loadGpl().find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    const std::vector<LicencedPart> packages = loadPackageLicences();
    EXPECT_TRUE(std::any_of(packages.begin(), packages.end(), [](const auto& p) { return p.name == "Qt 6"; }));
}

}  // namespace
}  // namespace zenfa
