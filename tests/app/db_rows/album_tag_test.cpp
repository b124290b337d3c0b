// The album tag's checks and its two forms.
#include <gtest/gtest.h>

#include "app/db/rows/album_tag.h"

namespace zenfa {
namespace {

const std::string kId = "0123456789abcdef";

TEST(AlbumTag, ChecksIdSizeAndIndex) {
    struct Case {
        RowValue id, n, i;
        bool valid;
    };
    const Case cases[] = {
        {kId, std::int64_t{2}, std::int64_t{0}, true},
        {kId, std::int64_t{32}, std::int64_t{31}, true},
        {kId, 4.0, 3.0, true},
        {kId, std::int64_t{1}, std::int64_t{0}, false},
        {kId, std::int64_t{33}, std::int64_t{0}, false},
        {kId, std::int64_t{5}, std::int64_t{5}, false},
        {kId, std::int64_t{5}, std::int64_t{-1}, false},
        {kId, 4.5, std::int64_t{0}, false},
        {std::string("0123456789ABCDEF"), std::int64_t{2}, std::int64_t{0}, false},
        {std::string(15, 'a'), std::int64_t{2}, std::int64_t{0}, false},
        {std::string(33, 'a'), std::int64_t{2}, std::int64_t{0}, false},
        {std::string(32, 'a'), std::int64_t{2}, std::int64_t{0}, true},
        {RowValue(), std::int64_t{2}, std::int64_t{0}, false},
        {kId, std::string("2"), std::int64_t{0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AlbumTag::of(c.id, c.n, c.i).has_value(), c.valid);
}

TEST(AlbumTag, RowFormCarriesTheFilesMarkAndWireFormDoesNot) {
    RowMap row{{"album_id", "f:" + kId}, {"album_n", std::int64_t{5}}, {"album_i", std::int64_t{2}}};
    auto tag = AlbumTag::ofRow(row);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->files());
    EXPECT_EQ(tag->toRow(), row);
    EXPECT_EQ(tag->toString(), "AlbumTag(" + kId + ", 2 of 5, files)");
    Json wire = tag->toWire();
    EXPECT_EQ(dumpJson(wire), "{\"id\":\"" + kId + "\",\"n\":5,\"i\":2}");
    EXPECT_EQ(AlbumTag::fromWire(wire, true), tag);
    EXPECT_NE(AlbumTag::fromWire(wire), tag);

    Json prefixed = wire;
    prefixed["id"] = "f:" + kId;
    EXPECT_FALSE(AlbumTag::fromWire(prefixed, true));
    EXPECT_FALSE(AlbumTag::fromWire(Json::array()));
    EXPECT_FALSE(AlbumTag::ofRow(RowMap{}));
    EXPECT_EQ(AlbumTag::ofRow({{"album_id", kId}, {"album_n", std::int64_t{2}}, {"album_i", std::int64_t{1}}})
                  ->toString(),
              "AlbumTag(" + kId + ", 1 of 2)");
}

}  // namespace
}  // namespace zenfa
