#include "core/util/json.h"

#include <gtest/gtest.h>

namespace zenfa {
namespace {

TEST(Json, ParsingNeverThrows) {
    for (const char* bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{\"a\":1}x"}) EXPECT_FALSE(parseJson(bad)) << bad;
    EXPECT_TRUE(parseJson("[1]"));
    EXPECT_FALSE(parseJsonObject("[1]"));
    EXPECT_TRUE(parseJsonObject("{}"));
}

TEST(Json, KeepsKeyOrderAndExactLargeIntegers) {
    auto value = parseJson(R"({"w":1781991216123,"op":1,"big":9007199254740993,"a":"x"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(dumpJson(*value), R"({"w":1781991216123,"op":1,"big":9007199254740993,"a":"x"})");
    EXPECT_EQ(jsonInt(*value, "big"), 9007199254740993);
}

TEST(Json, ReadersFallBackOnMissingOrMistypedMembers) {
    const Json v = *parseJson(R"({"s":"t","i":5,"u":18446744073709551615,"f":2.5,"b":true,"o":{},"l":[]})");
    EXPECT_EQ(jsonString(v, "s"), "t");
    EXPECT_EQ(jsonString(v, "i", "fb"), "fb");
    EXPECT_EQ(jsonInt(v, "i"), 5);
    EXPECT_EQ(jsonInt(v, "u", -1), -1);  // does not fit
    EXPECT_EQ(jsonInt(v, "f"), 2);
    EXPECT_EQ(jsonInt(v, "s", 9), 9);
    EXPECT_DOUBLE_EQ(jsonDouble(v, "i"), 5.0);
    EXPECT_TRUE(jsonBool(v, "b"));
    EXPECT_FALSE(jsonBool(v, "i"));
    EXPECT_NE(jsonObject(v, "o"), nullptr);
    EXPECT_EQ(jsonObject(v, "l"), nullptr);
    EXPECT_NE(jsonArray(v, "l"), nullptr);
    EXPECT_EQ(jsonString(Json::array(), "s", "fb"), "fb");  // not an object at all
}

TEST(Json, DumpReplacesInvalidUtf8InsteadOfThrowing) {
    Json v = {{"t", std::string("a\xff")}};
    EXPECT_NO_THROW(dumpJson(v));
}

}  // namespace
}  // namespace zenfa
