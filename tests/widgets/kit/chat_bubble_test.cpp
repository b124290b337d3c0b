// The chat bubble painter, the composer field and the round chat buttons,
// checked on rendered pixels and on key presses.
#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/composer_field.h"
#include "widgets/theme/vesk_colors.h"

using namespace zenfa;
using namespace zenfa::kit;

namespace {

QImage paintRow(const BubbleLook& look, int width, BubbleBox* out = nullptr) {
    const BubbleBox box = measureBubble(look, width);
    if (out) *out = box;
    QImage img(width, box.height, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintBubble(p, look, box);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 4 && std::abs(a.green() - b.green()) < 4 && std::abs(a.blue() - b.blue()) < 4;
}

}  // namespace

TEST(ChatBubble, EachSideSitsInItsColourWithTheRunCornerOnTheSendersSide) {
    for (bool light : {false, true}) {
        SCOPED_TRACE(light ? "light" : "dark");
        VeskColors::setLight(light);
        BubbleLook out;
        out.text = "On my way";
        out.out = true;
        out.time = "09:05";
        out.mark = BubbleMark::sent;
        BubbleBox ob;
        const QImage o = paintRow(out, 400, &ob);
        EXPECT_GT(ob.box.left(), 200);
        EXPECT_LE(ob.box.width(), static_cast<int>(400 * kBubbleMaxShare));
        // Lower end corner of the last bubble of a run is tight (4 px), the lower start one round (14 px).
        EXPECT_TRUE(near(o.pixelColor(ob.box.right() - 2, ob.box.bottom() - 2), VeskColors::amber()));
        EXPECT_EQ(qAlpha(o.pixel(ob.box.left() + 1, ob.box.bottom() - 1)), 0);
        EXPECT_TRUE(near(o.pixelColor(ob.box.center().x(), ob.box.top() + 3), VeskColors::amber()));

        BubbleLook in = out;
        in.out = false;
        in.lastInRun = false;
        BubbleBox ib;
        const QImage i = paintRow(in, 400, &ib);
        EXPECT_LT(ib.box.right(), 200);
        EXPECT_TRUE(near(i.pixelColor(ib.box.center().x(), ib.box.top() + 3), VeskColors::bubbleIn()));
        // Not the last of its run: every corner round.
        EXPECT_EQ(qAlpha(i.pixel(ib.box.left() + 1, ib.box.bottom() - 1)), 0);
    }
    VeskColors::setLight(false);
}

TEST(ChatBubble, LongTextWrapsWithinTheLimitAndExtrasTakeRoom) {
    BubbleLook look;
    look.text = QString("word ").repeated(80);
    look.out = true;
    look.time = "10:00";
    const BubbleBox plain = measureBubble(look, 360);
    EXPECT_LE(plain.box.width(), static_cast<int>(360 * kBubbleMaxShare));
    EXPECT_GT(plain.textBox.height(), 60);
    look.failLine = "Failed · click to retry";
    const BubbleBox failed = measureBubble(look, 360);
    EXPECT_FALSE(failed.failBox.isEmpty());
    EXPECT_GT(failed.height, plain.height);
    look.reactions = {"👍", "❤️2"};
    EXPECT_GT(measureBubble(look, 360).height, failed.height);
    // The same look at the same width measures the same.
    EXPECT_EQ(measureBubble(look, 360).height, measureBubble(look, 360).height);
}

TEST(ComposerField, EnterSubmitsShiftEnterBreaksAndTheProgramsTextIsNoEdit) {
    ComposerField field;
    int submits = 0, edits = 0;
    QObject::connect(&field, &ComposerField::submitted, [&] { ++submits; });
    QObject::connect(&field, &ComposerField::edited, [&](const QString&) { ++edits; });
    QTest::keyClicks(&field, "ab");
    QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&field, "c");
    EXPECT_EQ(field.toPlainText(), "ab\nc");
    EXPECT_EQ(submits, 0);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field.toPlainText(), "ab\nc");
    const int typed = edits;
    field.takeText("draft");
    EXPECT_EQ(edits, typed);
    field.setEnterSends(false);
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(field.toPlainText(), "draft\n");
    // It grows with its lines up to its limit.
    const int one = ComposerField().height();
    EXPECT_GT(field.height(), one);
    field.takeText(QString("x\n").repeated(20));
    EXPECT_LE(field.height(), one * ComposerField::kMaxLines);
}

TEST(ChatRoundButton, WithoutAnActionItShowsNotYetDimmed) {
    int taps = 0;
    ChatRoundButton send(icons::sendArrow(), true, 40, [&] { ++taps; });
    ChatRoundButton attach(icons::attachPlus(), true, 40);
    attach.setNotYet("Not yet");
    EXPECT_FALSE(send.notYet());
    EXPECT_TRUE(attach.notYet());
    EXPECT_EQ(attach.toolTip(), "Not yet");
    auto shot = [](QWidget& w) {
        QImage img(w.size(), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    const QImage lit = shot(send), dim = shot(attach);
    EXPECT_EQ(qAlpha(lit.pixel(6, 20)), 255);
    EXPECT_LT(qAlpha(dim.pixel(6, 20)), 140);
    QTest::mouseClick(&send, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
}
