// The photo sheet offers only what applies (a picture to take or choose where
// picking is offered, a face, the held photo and its removal) and answers the
// row tapped; the held photo is shown whole.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTest>

#include "screens/identity/photo_sheet.h"
#include "support/event_loop.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {
namespace {

QStringList rowsOf(QWidget* window) {
    QStringList names;
    for (const char* name : {"photoTake", "photoChoose", "photoPickFace", "photoView", "photoRemove"})
        if (window->findChild<QWidget*>(name)) names << name;
    return names;
}

TEST(PhotoSheet, OffersWhatAppliesAndAnswersTheRowTapped) {
    motion::setMotionStill(true);
    QWidget window;
    window.resize(420, 800);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    struct Case {
        PhotoSheetSpec spec;
        QStringList rows;
    } cases[] = {
        {{.held = true, .faces = true}, {"photoPickFace", "photoView", "photoRemove"}},
        {{.pick = true, .faces = true}, {"photoTake", "photoChoose", "photoPickFace"}},
        {{.held = true, .look = false}, {"photoRemove"}},
    };
    for (const Case& c : cases) {
        std::optional<std::optional<PhotoChoice>> answer;
        auto asking = [&]() -> QCoro::Task<void> { answer = co_await showPhotoSheet(&window, c.spec); };
        auto task = asking();
        QCoreApplication::processEvents();
        EXPECT_EQ(rowsOf(&window), c.rows);
        auto* last = window.findChild<QWidget*>(c.rows.back().toUtf8().constData());
        QTest::mouseClick(last, Qt::LeftButton, {}, last->rect().center());
        ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
        const PhotoChoice expected = c.rows.back() == "photoRemove" ? PhotoChoice::remove : PhotoChoice::faces;
        EXPECT_EQ(*answer, expected);
        // The sheet goes with its rows before the next one opens.
        EXPECT_TRUE(test::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return rowsOf(&window).isEmpty();
        }));
    }
    motion::setMotionStill(false);
}

TEST(PhotoSheet, TheHeldPhotoIsShownWhole) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    image.save(&buffer, "PNG");
    PhotoViewPage page("Your photo", std::make_shared<const Bytes>(jpeg.begin(), jpeg.end()), [] {});
    EXPECT_EQ(page.picture().size(), QSize(40, 20));
    PhotoViewPage none("Your photo", nullptr, [] {});
    EXPECT_TRUE(none.picture().isNull());
}

}  // namespace
}  // namespace zenfa
