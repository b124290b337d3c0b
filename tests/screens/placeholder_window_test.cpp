#include "screens/placeholder_window.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zenfa {
namespace {

TEST(PlaceholderWindow, DrawsItsNameCentredOnItsBackground) {
    PlaceholderWindow window;
    window.resize(400, 500);
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(400, 500));

    EXPECT_EQ(image.pixel(0, 0), PlaceholderWindow::background);
    EXPECT_EQ(image.pixel(399, 499), PlaceholderWindow::background);

    // The name is drawn in the middle band, and only there.
    int inkCentre = 0, inkEdge = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == PlaceholderWindow::background) continue;
            (y > 210 && y < 290 && x > 100 && x < 300 ? inkCentre : inkEdge)++;
        }
    }
    EXPECT_GT(inkCentre, 200);
    EXPECT_EQ(inkEdge, 0);
    EXPECT_EQ(window.windowTitle(), "Zenfa");
}

}  // namespace
}  // namespace zenfa
