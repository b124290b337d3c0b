// Map places found in message texts: both geo link forms, the rules that
// reject a link, labels, zoom and the normalised link a map app is given.
#include <gtest/gtest.h>

#include "core/util/place_link.h"

namespace zenfa {
namespace {

TEST(PlaceLink, BothLinkFormsGiveCleanCoordinatesALabelAndTheNormalisedLink) {
    struct Case {
        const char* text;
        const char* coords;
        const char* label;  // "" for none
        const char* uri;
    };
    const Case cases[] = {
        {"meet at geo:48.2082,16.3738", "48.2082, 16.3738", "", "geo:48.2082,16.3738?q=48.2082,16.3738"},
        {"geo:0,0?q=52.52,13.405(Caf%C3%A9+am+See)", "52.52, 13.405", "Café am See",
         "geo:52.52,13.405?q=52.52,13.405(Caf%C3%A9%20am%20See)"},
        // Path coordinates win; "q" lends only its label.
        {"geo:1.5,2.5?q=9,9(Here)", "1.5, 2.5", "Here", "geo:1.5,2.5?q=1.5,2.5(Here)"},
        {"geo:+10.123456,-20.1;u=35", "10.12346, -20.1", "", "geo:10.123456,-20.1?q=10.123456,-20.1"},
        {"geo:1,2?z=15.5", "1, 2", "", "geo:1,2?z=15.5&q=1,2"},
        {"geo:1,2?z=0&z=22", "1, 2", "", "geo:1,2?q=1,2"},
        {"the bare geo:0,0 point", "0, 0", "", "geo:0,0?q=0,0"},
        {"(see geo:1,2).", "1, 2", "", "geo:1,2?q=1,2"},
        // The first link that parses wins.
        {"geo:91,0 then geo:3,4", "3, 4", "", "geo:3,4?q=3,4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto p = firstPlace(c.text);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->coords(), c.coords);
        EXPECT_EQ(p->label.value_or(""), c.label);
        EXPECT_EQ(p->uri, c.uri);
    }
}

TEST(PlaceLink, MalformedOrOutOfRangeLinksGiveNoPlace) {
    for (const char* text : {"geo:91,0", "geo:0,181", "geo:1,2;crs=utm", "geo:1,2;u=-3", "geo:0,0?q=coffee",
                             "word geo:x,y", "abcgeo:1,2", "no place here"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(firstPlace(text));
    }
    EXPECT_TRUE(firstPlace("geo:1,2;CRS=WGS84"));
}

TEST(PlaceLink, ALongLabelIsCutAndALabelWithBlanksRunsToItsClosingBracket) {
    const std::string label(100, 'a');
    const auto p = firstPlace("geo:0,0?q=1,2(" + label + ")");
    ASSERT_TRUE(p && p->label);
    EXPECT_EQ(*p->label, std::string(79, 'a') + "…");
    const auto spaced = firstPlace("at geo:0,0?q=1,2(Old Town Square) tonight");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->label.value_or(""), "Old Town Square");
    EXPECT_EQ(trimTail("geo:1,2)."), "geo:1,2");
    EXPECT_EQ(trimTail("geo:1,2?q=1,2(x)!"), "geo:1,2?q=1,2(x)");
}

}  // namespace
}  // namespace zenfa
