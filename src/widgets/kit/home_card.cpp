#include "widgets/kit/home_card.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>

#include "widgets/kit/kit_text.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kCardPad = 16;
constexpr Millis kCardBreath{1600};
constexpr Millis kCardSwap{220};

QColor cardFaded(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

}  // namespace

BreathDot::BreathDot(ColourRole tone, double size, QWidget* parent) : QWidget(parent), tone_(tone), size_(size) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    breath_.onChange([this] { update(); });
}

void BreathDot::setTone(ColourRole tone) {
    tone_ = tone;
    update();
}

void BreathDot::showEvent(QShowEvent*) {
    if (!motion::motionStill() && !breath_.running()) breath_.repeat(kCardBreath);
}

void BreathDot::hideEvent(QHideEvent*) { breath_.stop(); }

void BreathDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = breath_.running() ? 0.5 - 0.5 * std::cos(breath_.value() * 2 * M_PI) : 1.0;
    p.setPen(Qt::NoPen);
    p.setBrush(cardFaded(tone_.now(), 0.35 + 0.65 * v));
    p.drawEllipse(QRectF(0, 0, size_, size_));
}

HomeCard::HomeCard(HomeCardSpec spec, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent), s_(std::move(spec)), actions_(std::move(actions)) {
    dot_ = new BreathDot(s_.tone, 7, this);
    title_ = new KitText(s_.title, VeskType::mono(11, {.letter = 0.12, .weight = 600}).font(), s_.tone, 2, 0,
                         Qt::AlignLeft, this);
    body_ = new KitText(s_.body, VeskType::sans({.size = 13}).font(), s_.bodyColor, 20, 0, Qt::AlignLeft, this);
    for (QWidget* a : actions_) a->setParent(this);
    setObjectName(s_.key);
    setAccessibleName(s_.title);
    grow_.onChange([this] {
        updateGeometry();
        update();
    });
    bar_.onChange([this] { update(); });
    bar_.animateTo(std::clamp(s_.progress.value_or(0.0), 0.0, 1.0), motion::stillOr(Millis{420}), motion::easeOutCubic);
}

void HomeCard::setSpec(HomeCardSpec spec) {
    s_ = std::move(spec);
    dot_->setTone(s_.tone);
    title_->setText(s_.title);
    body_->setText(s_.body);
    setObjectName(s_.key);
    setAccessibleName(s_.title);
    bar_.animateTo(std::clamp(s_.progress.value_or(0.0), 0.0, 1.0), motion::stillOr(Millis{420}), motion::easeOutCubic);
    updateGeometry();
    place();
    update();
}

void HomeCard::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(shown);
    grow_.animateTo(shown ? 1.0 : 0.0, motion::stillOr(kCardSwap), shown ? motion::easeOutCubic : motion::easeInCubic);
}

void HomeCard::setActions(QList<QWidget*> actions) {
    for (QWidget* a : actions_) {
        a->hide();
        a->deleteLater();
    }
    actions_ = std::move(actions);
    for (QWidget* a : actions_) {
        a->setParent(this);
        a->setVisible(shown_);
    }
    updateGeometry();
    place();
    update();
}

int HomeCard::fullHeight(int w) const {
    const int inner = std::max(10, w - 2 * kCardPad);
    int h = kCardPad + std::max(title_->heightForWidth(inner - 16), 9);
    h += 9 + body_->heightForWidth(inner);
    if (s_.progress) h += 10 + 3;
    if (!actions_.isEmpty()) {
        // Wrapped lines, 6 apart.
        int line = 0, lineW = 0, lines = 1;
        for (QWidget* a : actions_) {
            const QSize s = a->sizeHint();
            if (lineW > 0 && lineW + 6 + s.width() > inner) {
                ++lines;
                lineW = 0;
            }
            lineW += (lineW > 0 ? 6 : 0) + s.width();
            line = std::max(line, s.height());
        }
        h += 12 + lines * line + (lines - 1) * 6;
    }
    return h + kCardPad;
}

int HomeCard::heightForWidth(int w) const {
    const double t = grow_.value();
    // Hidden, the placeholder is one pixel wide and takes no height in the column.
    return std::max(0, int(std::ceil(fullHeight(w) * motion::easeOutCubic(t))));
}

QSize HomeCard::sizeHint() const { return QSize(360, heightForWidth(std::max(width(), 360))); }

void HomeCard::resizeEvent(QResizeEvent*) { place(); }

void HomeCard::place() {
    const int w = width();
    const int inner = std::max(10, w - 2 * kCardPad);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto at = [&](int x, int y, int width, int height) {
        return rtl ? QRect(w - x - width, y, width, height) : QRect(x, y, width, height);
    };
    const int titleH = title_->heightForWidth(inner - 16);
    dot_->move(at(kCardPad, kCardPad + std::max(0, titleH / 2 - 4), 7, 7).topLeft());
    title_->setGeometry(at(kCardPad + 16, kCardPad, inner - 16, titleH));
    int y = kCardPad + std::max(titleH, 9) + 9;
    const int bodyH = body_->heightForWidth(inner);
    body_->setGeometry(at(kCardPad, y, inner, bodyH));
    y += bodyH;
    if (s_.progress) y += 13;
    if (actions_.isEmpty()) return;
    y += 12;
    // Lines of actions, each centred across.
    QList<QList<QWidget*>> lines{{}};
    int lineW = 0, lineH = 0;
    for (QWidget* a : actions_) {
        const int aw = a->sizeHint().width();
        if (lineW > 0 && lineW + 6 + aw > inner) {
            lines.append(QList<QWidget*>());
            lineW = 0;
        }
        lineW += (lineW > 0 ? 6 : 0) + aw;
        lineH = std::max(lineH, a->sizeHint().height());
        lines.last().append(a);
    }
    for (const auto& line : lines) {
        int total = -6;
        for (QWidget* a : line) total += a->sizeHint().width() + 6;
        int x = kCardPad + (inner - total) / 2;
        for (QWidget* a : line) {
            const QSize s = a->sizeHint();
            a->setGeometry(at(x, y, s.width(), s.height()));
            x += s.width() + 6;
        }
        y += lineH + 6;
    }
}

void HomeCard::paintEvent(QPaintEvent*) {
    if (grow_.value() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(grow_.value());
    const QColor tone = s_.tone.now();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardFaded(tone, 0.35), 1));
    if (s_.glow) {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QLinearGradient g(rtl ? box.topRight() : box.topLeft(), rtl ? box.bottomLeft() : box.bottomRight());
        g.setColorAt(0, cardFaded(tone, 0.16));
        g.setColorAt(1, cardFaded(tone, 0.05));
        p.setBrush(g);
    } else {
        p.setBrush(cardFaded(tone, 0.10));
    }
    p.drawRoundedRect(box, 16, 16);
    if (s_.progress) {
        const int inner = std::max(10, width() - 2 * kCardPad);
        const QRectF track(kCardPad, body_->geometry().bottom() + 1 + 10, inner, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(cardFaded(tone, 0.18));
        p.drawRoundedRect(track, 2, 2);
        QRectF done = track;
        done.setWidth(track.width() * bar_.value());
        if (layoutDirection() == Qt::RightToLeft) done.moveRight(track.right());
        p.setBrush(tone);
        p.drawRoundedRect(done, 2, 2);
    }
}

}  // namespace zenfa::kit
