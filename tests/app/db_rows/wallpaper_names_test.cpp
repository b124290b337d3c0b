// Wallpaper file names: the random current form and the older form named
// after a contact.
#include <gtest/gtest.h>

#include "app/db/rows/wallpaper_names.h"

namespace zenfa::test {
namespace {

TEST(WallpaperNames, FreshNamesAreOfTheRandomFormAndDiffer) {
    std::string a = freshWallLeaf();
    EXPECT_TRUE(isRandomWallName(a)) << a;
    EXPECT_NE(a, freshWallLeaf());
}

TEST(WallpaperNames, FormsAreMatchedWhole) {
    const std::string hex32(32, 'a');
    struct Case {
        std::string name;
        bool random;
        bool namedAfterP;  // after the id "p.1"
    };
    for (const Case& c : {
             Case{"wp_" + hex32 + ".jpg", true, false},
             Case{"wp_" + std::string(32, 'A') + ".jpg", false, false},  // case-sensitive
             Case{"wp_" + std::string(31, 'a') + ".jpg", false, false},
             Case{"wp_" + hex32 + ".jpgx", false, false},
             Case{"p.1.jpg", false, true},
             Case{"p.1_0123456789abcdef.jpg", false, true},
             Case{"p.1_0123456789abcde.jpg", false, false},
             Case{"p.1_0123456789ABCDEF.jpg", false, false},
             Case{"p.1x.jpg", false, false},
             Case{"pa1.jpg", false, false},  // the id's dot is taken literally
             Case{"xp.1.jpg", false, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRandomWallName(c.name), c.random);
        EXPECT_EQ(isNamedAfter(c.name, "p.1"), c.namedAfterP);
    }
}

}  // namespace
}  // namespace zenfa::test
