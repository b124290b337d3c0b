// Offscreen renders of the kit compared with the reference images kept in
// reference/ beside this file: the swatch in dark and light with each accent,
// a confirm sheet, and every control of the gallery on its own, built fresh in
// each look and live on one gallery switched dark -> light -> blue accent.
// The gallery pictures go to test-output/kit in the build folder.
//
// A missing reference fails. To record references after a deliberate change
// of the drawing, run
//     ZENFA_RECORD_REFERENCES=1 build/test/bin/test_widgets_kit --gtest_filter='Render*'
// (=all rewrites every reference), look at the new pictures and commit them.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include "core/runtime/clock.h"
#include "gallery.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/theme_refresh.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"
#include "support/test_paths.h"

using namespace zenfa;

namespace {

const QString kReferenceDir = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));
const QString kOutputDir = QString::fromStdString(test::binPath("../test-output/kit"));

QImage render(QWidget* w) { return test::renderOffscreen(w); }

void compareWithReference(const QImage& shot, const QString& name) {
    test::expectLooksLikeReference(shot, kReferenceDir, name);
}

void keepPicture(const QImage& shot, const QString& name) {
    QDir().mkpath(kOutputDir);
    const QString path = QDir(kOutputDir).absoluteFilePath(name + ".png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();
    std::printf("gallery picture: %s\n", QDir::cleanPath(path).toStdString().c_str());
}

// The looks the gallery is compared in: both palettes with the default
// accent, and the light palette with another accent.
struct Look {
    const char* name;
    bool light;
    VeskAccent accent;
};
constexpr Look kLooks[] = {{"dark", false, VeskAccent::yellow},
                           {"light", true, VeskAccent::yellow},
                           {"light-blue", true, VeskAccent::blue}};

void use(const Look& look) {
    VeskColors::setLight(look.light);
    VeskColors::setAccent(look.accent);
}

// Each control of a rendered gallery against its own reference.
void compareControls(QWidget* gallery, const QImage& shot, const Look& look) {
    const QList<QWidget*> controls = test::galleryControls(gallery);
    ASSERT_GT(controls.size(), 40);
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString() + " in " + look.name);
        const QRect box(c->mapTo(gallery, QPoint(0, 0)), c->size());
        ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(box)) << "the control lies outside the gallery";
        compareWithReference(shot.copy(box), QString("gallery/%1-%2").arg(c->objectName(), look.name));
    }
}

// The packaged families are loaded before any test draws text, as at start:
// fonts resolved earlier would stay cached under their fallback.
class Fonts : public ::testing::Environment {
public:
    void SetUp() override { setUpVeskFonts(); }
};
const auto* const kFonts = ::testing::AddGlobalTestEnvironment(new Fonts);

class Render : public ::testing::Test {
protected:
    TestClock clock;
    ScopedClock scope{clock};
    void SetUp() override { motion::setMotionStill(true); }
    void TearDown() override {
        motion::setMotionStill(false);
        VeskColors::setLight(false);
        VeskColors::setAccent(VeskAccent::yellow);
    }
};

}  // namespace

TEST(RenderComparison, SeesOnePaletteStep) {
    // A card's ground drawn in the page colour must count on every pixel: the
    // neighbouring steps of the palette lie 7 to 15 apart per channel.
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        const std::pair<QColor, QColor> steps[] = {{VeskColors::surface(), VeskColors::surface2()},
                                                   {VeskColors::surface2(), VeskColors::surface3()},
                                                   {VeskColors::line(), VeskColors::line2()}};
        for (const auto& [a, b] : steps) {
            QImage one(40, 40, QImage::Format_ARGB32), other(40, 40, QImage::Format_ARGB32);
            one.fill(a);
            other.fill(b);
            EXPECT_EQ(test::differenceOf(one, other, test::kChannelTolerance).share, 1.0)
                << a.name().toStdString() << " against " << b.name().toStdString();
        }
    }
    VeskColors::setLight(false);
}

TEST_F(Render, SwatchInEveryThemeAndAccentMatchesItsReference) {
    for (bool light : {false, true}) {
        for (VeskAccent accent : kAllAccents) {
            VeskColors::setLight(light);
            VeskColors::setAccent(accent);
            std::unique_ptr<QWidget> swatch(test::makeSwatch());
            const QImage shot = render(swatch.get());
            // The accent shows: the primary button's fill is the accent colour.
            const QColor fill = shot.pixelColor(24, 30);
            EXPECT_EQ(fill.rgb(), VeskColors::amber().rgb()) << accentName(accent) << (light ? " light" : " dark");
            compareWithReference(shot, QString("swatch-%1-%2").arg(light ? "light" : "dark", QString::fromUtf8(accentName(accent).data())));
        }
    }
}

TEST_F(Render, ConfirmSheetOverAPageMatchesItsReference) {
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        QWidget window;
        window.resize(360, 520);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        kit::showConfirmSheet(&window,
                              {.line = "Messages stay on your other devices.", .title = "Delete this chat?",
                               .yes = "Delete", .steps = {"Leave the group", "Clear the history"}},
                              [](bool) {});
        clock.advance(Millis{300});
        compareWithReference(render(&window), QString("confirm-sheet-%1").arg(light ? "light" : "dark"));
    }
}

TEST_F(Render, EveryGalleryControlMatchesItsReferenceInEachLook) {
    for (const Look& look : kLooks) {
        use(look);
        std::unique_ptr<QWidget> gallery(test::makeGallery());
        gallery->setAttribute(Qt::WA_DontShowOnScreen);
        gallery->show();
        clock.advance(Millis{600});  // notices fade in even with reduced motion
        const QImage shot = render(gallery.get());
        keepPicture(shot, QString("gallery-%1").arg(look.name));
        // The page is drawn on the palette's surface colour.
        EXPECT_EQ(shot.pixelColor(2, 2).rgb(), VeskColors::surface().rgb());
        compareControls(gallery.get(), shot, look);
    }
}

TEST_F(Render, ALiveThemeSwitchRepaintsEveryControlInTheNewLook) {
    use(kLooks[0]);
    std::unique_ptr<QWidget> gallery(test::makeGallery());
    gallery->setAttribute(Qt::WA_DontShowOnScreen);
    gallery->show();
    clock.advance(Millis{600});
    for (const Look& look : kLooks) {
        use(look);
        refreshTheme(gallery.get());
        clock.advance(Millis{600});
        const QImage shot = render(gallery.get());
        keepPicture(shot, QString("gallery-live-%1").arg(look.name));
        compareControls(gallery.get(), shot, look);
    }
}
