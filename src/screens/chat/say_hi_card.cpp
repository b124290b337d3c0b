#include "screens/chat/say_hi_card.h"

#include <cmath>
#include <numbers>

#include <QMouseEvent>
#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/press_scale.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const QString kHand = QStringLiteral("\U0001F44B");

constexpr int kPadSide = 22, kPadTop = 18, kPadBottom = 20, kOuterSide = 24, kOuterTop = 20;

QFont titleFont() { return kit::serifFont(22, 300, true); }
QFont bodyFont() { return kit::sansFont(13); }
QFont waveFont() { return kit::sansFont(14, 600); }

// Draws the hand turned by `turn` about a point right of and below its centre.
void paintHand(QPainter& p, const QRectF& box, double fontSize, double turn) {
    p.save();
    const QPointF pivot(box.center().x() + 0.45 * box.width() / 2, box.center().y() + 0.75 * box.height() / 2);
    p.translate(pivot);
    p.rotate(turn * 180.0 / std::numbers::pi);
    p.translate(-pivot);
    QFont f = kit::sansFont(fontSize);
    f.setFamilies({QStringLiteral("Noto Color Emoji"), f.family()});
    p.setFont(f);
    p.setPen(VeskColors::text());
    p.drawText(box, Qt::AlignCenter, kHand);
    p.restore();
}

class WaveButton : public kit::PressScale {
public:
    explicit WaveButton(SayHiCard* card) : PressScale(card), card_(card) {
        setScaleFactor(0.96);
        setLabel(q(l10n().chatWave()));
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::amber());
        p.drawRoundedRect(QRectF(rect()), 13, 13);
        const QString word = q(l10n().chatWave());
        const double tw = std::min(kit::textWidth(word, waveFont()), double(width() - 14 * 2 - 26));
        const double total = 18 + 8 + tw;
        const double x = (width() - total) / 2;
        paintHand(p, QRectF(x - 2, (height() - 24) / 2.0, 22, 24), 18, card_->handTurn());
        kit::drawText(p, QRectF(x + 26, 0, tw + 1, height()), word, waveFont(), VeskColors::onAmber(),
                      Qt::AlignLeft | Qt::AlignVCenter, 2);
    }

private:
    SayHiCard* card_;
};

}  // namespace

SayHiCard::SayHiCard(Wave onWave, QWidget* parent) : QWidget(parent), onWave_(std::move(onWave)) {
    setObjectName(QStringLiteral("say-hi"));
    button_ = new WaveButton(this);
    button_->setTap([this] { wave(); });
    wiggle_.onChange([this] {
        update();
        button_->update();
    });
    entrance_.onChange([this] { update(); });
}

int SayHiCard::artSizeFor(int height) { return height >= 440 ? 120 : 88; }

double SayHiCard::handTurn() const {
    const double v = std::clamp(wiggle_.value(), 0.0, 1.0);
    return std::sin(4 * std::numbers::pi * v) * 0.42 * (1 - v);
}

int SayHiCard::cardHeight(int width) const {
    const double inner = width - 2 * kPadSide;
    const double title = kit::textHeight(q(l10n().chatSayHiSoThey()), titleFont(), inner, kit::kAnyLines, 1.15);
    const double body = kit::textHeight(q(l10n().chatTheyWonTKnow()), bodyFont(), inner, kit::kAnyLines, 1.45);
    return int(std::ceil(kPadTop + artSize() + 10 + title + 8 + body + 18 + 46 + kPadBottom));
}

QRect SayHiCard::cardRect() const {
    const int w = std::min(kMaxWidth, width() - 2 * kOuterSide);
    const int h = cardHeight(w);
    const int y = std::max(kOuterTop, (height() - h) / 2);
    return {(width() - w) / 2, y, w, h};
}

QRect SayHiCard::artRect() const {
    const QRect c = cardRect();
    const int a = artSize();
    return {c.center().x() - a / 2 + 1, c.top() + kPadTop, a, a};
}

void SayHiCard::place() {
    const QRect c = cardRect();
    button_->setGeometry(c.left() + kPadSide, c.bottom() + 1 - kPadBottom - 46, c.width() - 2 * kPadSide, 46);
}

void SayHiCard::resizeEvent(QResizeEvent*) { place(); }

void SayHiCard::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (!motion::motionStill()) entrance_.run(0.0, 1.0, kEntrance, motion::houseCurve);
    firstWiggle_.start(kFirstWiggle, false, [this] {
        if (isVisible() && !waved_ && !motion::motionStill()) wiggle_.run(0.0, 1.0, kWiggle);
    });
}

void SayHiCard::mousePressEvent(QMouseEvent* e) {
    if (artRect().contains(e->position().toPoint())) {
        wave();
        e->accept();
        return;
    }
    e->ignore();
}

void SayHiCard::wave() {
    if (waved_) return;
    kit::haptic(kit::Haptic::lightImpact);
    if (!motion::motionStill()) wiggle_.run(0.0, 1.0, kWiggle);
    waved_ = true;
    // No sticker is drawn in the art: an empty origin and an unknown clock.
    if (onWave_) onWave_(QRect(), -1);
}

void SayHiCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = std::clamp(entrance_.value(), 0.0, 1.0);
    p.setOpacity(v);
    const QRectF c = cardRect();
    if (!motion::motionStill() && v < 1.0) {
        const double s = 0.94 + 0.06 * v;
        p.translate(0, (1 - v) * 18);
        p.translate(c.center());
        p.scale(s, s);
        p.translate(-c.center());
    }
    // A soft amber shadow, then the card.
    for (int i = 6; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(VeskColors::amber(), 0.08 / i));
        p.drawRoundedRect(c.adjusted(-i * 2.5, -i * 2.5 + 4, i * 2.5, i * 2.5 + 4), 24 + i * 2, 24 + i * 2);
    }
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(c.adjusted(0.25, 0.25, -0.25, -0.25), 24, 24);

    // The art: a glowing disc that holds the hand.
    const QRectF art = artRect();
    const double disc = 0.62 * art.width();
    const QRectF d(art.center().x() - disc / 2, art.center().y() - disc / 2, disc, disc);
    for (int i = 5; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(VeskColors::amber(), 0.18 / (i * 1.6)));
        p.drawEllipse(d.adjusted(-i * 3.0, -i * 3.0, i * 3.0, i * 3.0));
    }
    p.setPen(QPen(kit::withOpacity(VeskColors::amber(), 0.3), 0.5));
    p.setBrush(VeskColors::amberSoft());
    p.drawEllipse(d);
    paintHand(p, d, 0.46 * disc, handTurn());

    const double inner = c.width() - 2 * kPadSide;
    double y = art.bottom() + 10;
    y += kit::drawText(p, QRectF(c.left() + kPadSide, y, inner, 200), q(l10n().chatSayHiSoThey()), titleFont(),
                       VeskColors::text(), Qt::AlignHCenter | Qt::AlignTop, kit::kAnyLines, 1.15);
    y += 8;
    kit::drawText(p, QRectF(c.left() + kPadSide, y, inner, 200), q(l10n().chatTheyWonTKnow()), bodyFont(),
                  VeskColors::text2(), Qt::AlignHCenter | Qt::AlignTop, kit::kAnyLines, 1.45);
}

}  // namespace zenfa
