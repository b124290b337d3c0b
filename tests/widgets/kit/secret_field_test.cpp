// The passphrase field and the progress ring: pictures in both palettes,
// and the field's eye and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "widgets/kit/progress_ring.h"
#include "widgets/kit/secret_field.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/reference_image.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_fonts.h"

using namespace zenfa;

namespace {

const QString kReferences = QString::fromStdString(test::sourcePath("tests/widgets/kit/reference"));

QImage shot(QWidget* w) {
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->show();
    QCoreApplication::processEvents();
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(VeskColors::surface());
    w->render(&img);
    return img;
}

TEST(SecretField, EyeAndKeys) {
    kit::SecretField field("Passphrase");
    int toggled = 0, keyed = 0;
    field.setOnToggle([&] { field.setShown(!field.shown()), ++toggled; });
    field.setOnKey([&] { ++keyed; });
    field.setText("hunter2 hunter2");
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Password);
    field.eye()->activate();
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
    QTest::keyClick(field.edit(), Qt::Key_Return);
    EXPECT_EQ(keyed, 1);
    field.clear();
    EXPECT_TRUE(field.text().isEmpty());
}

TEST(SecretField, Pictures) {
    setUpVeskFonts();
    const bool still = motion::motionStill();
    motion::setMotionStill(true);
    for (bool light : {false, true}) {
        VeskColors::setLight(light);
        const QString look = light ? "light" : "dark";
        for (bool shown : {false, true}) {
            kit::SecretField field("Passphrase");
            field.resize(320, field.sizeHint().height());
            field.setText("open sesame");
            field.setShown(shown);
            test::expectLooksLikeReference(shot(&field), kReferences,
                                           QString("secret-field-%1-%2").arg(shown ? "shown" : "hidden", look));
        }
        kit::SecretField off("Passphrase");
        off.resize(320, off.sizeHint().height());
        off.setEnabled(false);
        test::expectLooksLikeReference(shot(&off), kReferences, "secret-field-disabled-" + look);
        kit::ProgressRing ring(22, 2);
        test::expectLooksLikeReference(shot(&ring), kReferences, "progress-ring-" + look);
    }
    VeskColors::setLight(false);
    motion::setMotionStill(still);
}

}  // namespace
