#include "widgets/kit/chat_bubble.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/marks.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kPadX = 12, kPadY = 8, kSideGap = 12, kMetaGap = 3, kChipH = 22, kQuoteGap = 6, kViaIcon = 11;

QFont bodyFont(bool out) { return VeskType::message(out).font(); }
QFont metaFont() { return VeskType::mono(10).font(); }
QFont failFont() { return VeskType::sans({.size = 12, .weight = 500}).font(); }
QFont deliveredFont() { return VeskType::mono(8.5, {.weight = 600}).font(); }
// The delivered word's width with its gap after the tick, 0 without it.
int deliveredWidth(const BubbleLook& look) {
    if (look.deliveredWord.isEmpty() || look.mark != BubbleMark::delivered) return 0;
    return QFontMetrics(deliveredFont()).horizontalAdvance(look.deliveredWord) + 4;
}

int textFlags() { return Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop; }

QString metaText(const BubbleLook& look) {
    QString meta = look.time;
    if (look.edited && !look.editedWord.isEmpty()) meta = look.editedWord + QStringLiteral("  ") + meta;
    return meta;
}

QPainterPath bubblePath(const QRectF& r, bool out, bool lastInRun) {
    const double big = kBubbleRadius, small = lastInRun ? kBubbleRunCorner : kBubbleRadius;
    const double tl = big, tr = big, bl = out ? big : small, br = out ? small : big;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    path.closeSubpath();
    return path;
}

QColor fillOf(const BubbleLook& look) { return look.out ? VeskColors::amber() : VeskColors::bubbleIn(); }
QColor inkOf(const BubbleLook& look) { return look.out ? VeskColors::onAmber() : VeskColors::text(); }
QColor mutedOf(const BubbleLook& look) {
    QColor c = inkOf(look);
    if (look.out) c.setAlphaF(0.7);
    else c = VeskColors::text3();
    return c;
}

}  // namespace

BubbleBox measureBubble(const BubbleLook& look, int rowWidth) {
    BubbleBox b;
    const int maxBox = std::max(80, static_cast<int>(rowWidth * kBubbleMaxShare));
    const int maxText = maxBox - 2 * kPadX;
    const QFontMetrics body(bodyFont(look.out)), meta(metaFont()), fail(failFont());
    const QRect words = look.text.isEmpty() ? QRect() : body.boundingRect(QRect(0, 0, maxText, 1 << 20), textFlags(), look.text);
    int quoteH = 0, quoteW = 0;
    if (!look.quote.isEmpty()) {
        const QRect q = meta.boundingRect(QRect(0, 0, maxText - 10, meta.height() * 2), textFlags(), look.quote);
        quoteH = q.height() + meta.height() + kQuoteGap + 6;
        quoteW = std::min(maxText, std::max(q.width(), meta.horizontalAdvance(look.quoteFrom)) + 10);
    }
    const int metaW = meta.horizontalAdvance(metaText(look)) + (look.out && look.mark != BubbleMark::none ? 18 : 0) +
                      deliveredWidth(look);
    const int failW = look.failLine.isEmpty() ? 0 : fail.horizontalAdvance(look.failLine);
    const bool stubs = look.link || look.place;
    const QSize waitSize = look.wait ? measureWaitCard(*look.wait, maxText) : QSize();
    const int viaW = look.viaTag.isEmpty() ? 0 : meta.horizontalAdvance(look.viaTag) + kViaIcon + 8;
    const int viaH = look.viaTag.isEmpty() ? 0 : kMetaGap + meta.height();
    const int waitH = look.wait ? waitSize.height() + (look.text.isEmpty() ? 0 : kQuoteGap) : 0;
    const int inner = std::min(
        maxText,
        std::max({words.width(), metaW, failW, quoteW, 24, stubs ? kStubMinWidth : 0, waitSize.width(), viaW}));
    quoteH += waitH;
    const int stubTop = kPadY + quoteH + words.height();
    int stubsH = 0;
    if (look.link) stubsH += kStubGap + linkStubHeight(*look.link, inner);
    if (look.place) stubsH += kStubGap + placeStubHeight(*look.place, inner);
    int h = kPadY + quoteH + words.height() + stubsH + kMetaGap + meta.height() + viaH;
    if (!look.failLine.isEmpty()) h += kMetaGap + fail.height();
    h += kPadY;
    const int w = inner + 2 * kPadX;
    const int x = look.out ? rowWidth - kSideGap - w : kSideGap;
    const int top = 1;
    b.box = QRect(x, top, w, h);
    b.textBox = QRect(x + kPadX, top + kPadY + quoteH, inner, words.height());
    if (look.wait) b.waitBox = QRect(QPoint(x + kPadX, top + kPadY + quoteH - waitH), waitSize);
    int y = top + stubTop;
    if (look.link) {
        const int lh = linkStubHeight(*look.link, inner);
        b.linkBox = QRect(x + kPadX, y + kStubGap, inner, lh);
        y += kStubGap + lh;
    }
    if (look.place) b.placeBox = QRect(x + kPadX, y + kStubGap, inner, placeStubHeight(*look.place, inner));
    if (!look.failLine.isEmpty())
        b.failBox = QRect(x + kPadX, b.box.bottom() - kPadY - fail.height() + 1, inner, fail.height());
    if (viaH > 0)
        b.viaBox = QRect(x + kPadX, top + kPadY + quoteH + words.height() + stubsH + kMetaGap + meta.height() + kMetaGap,
                         std::min(inner, viaW), meta.height());
    b.height = top + h + (look.reactions.isEmpty() ? 0 : kChipH - 6) + (look.lastInRun ? 4 : 1);
    return b;
}

void paintBubble(QPainter& p, const BubbleLook& look, const BubbleBox& b) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fillOf(look));
    p.drawPath(bubblePath(QRectF(b.box), look.out, look.lastInRun));
    if (look.flash) {
        QColor wash = look.out ? VeskColors::text() : VeskColors::amber();
        wash.setAlphaF(0.22);
        p.setBrush(wash);
        p.drawPath(bubblePath(QRectF(b.box), look.out, look.lastInRun));
    }
    if (look.hit) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(look.out ? VeskColors::onAmber() : VeskColors::amber(), 1.5));
        p.drawPath(bubblePath(QRectF(b.box).adjusted(0.75, 0.75, -0.75, -0.75), look.out, look.lastInRun));
        p.setPen(Qt::NoPen);
    }

    const QFontMetrics meta(metaFont());
    int y = b.box.top() + kPadY;
    if (!look.quote.isEmpty()) {
        const QRect q(b.textBox.left(), y, b.textBox.width(), meta.height() * 3 + 6);
        QColor bar = look.out ? VeskColors::onAmber() : VeskColors::amber();
        p.setBrush(bar);
        p.drawRoundedRect(QRect(q.left(), q.top(), 3, q.height() - kQuoteGap), 1.5, 1.5);
        p.setFont(metaFont());
        p.setPen(inkOf(look));
        p.drawText(QRect(q.left() + 10, q.top(), q.width() - 10, meta.height()), Qt::AlignLeft, look.quoteFrom);
        p.setPen(mutedOf(look));
        p.drawText(QRect(q.left() + 10, q.top() + meta.height(), q.width() - 10, meta.height() * 2),
                   textFlags() | Qt::TextWordWrap, look.quote);
    }
    if (look.wait && !b.waitBox.isEmpty()) paintWaitCard(p, b.waitBox, *look.wait);
    p.setFont(bodyFont(look.out));
    p.setPen(inkOf(look));
    p.drawText(b.textBox, textFlags(), look.text);

    if (look.link && !b.linkBox.isEmpty()) paintLinkStub(p, b.linkBox, *look.link);
    if (look.place && !b.placeBox.isEmpty()) paintPlaceStub(p, b.placeBox, *look.place);

    // The meta row at the end side: time, "Edited", the status mark.
    const int above = std::max({b.textBox.bottom(), b.linkBox.isEmpty() ? 0 : b.linkBox.bottom(),
                                b.placeBox.isEmpty() ? 0 : b.placeBox.bottom()});
    const int metaTop = above + 1 + kMetaGap;
    const QRect metaRow(b.textBox.left(), metaTop, b.textBox.width(), meta.height());
    int right = metaRow.right();
    if (const int word = deliveredWidth(look); word > 0 && look.out) {
        // The word follows the tick at the row's end.
        p.setFont(deliveredFont());
        p.setPen(mutedOf(look));
        p.drawText(QRect(right - word + 5, metaRow.top(), word - 4, metaRow.height()), Qt::AlignRight | Qt::AlignVCenter,
                   look.deliveredWord);
        right -= word;
    }
    if (look.out && look.mark != BubbleMark::none) {
        const QRectF markBox(right - 13, metaRow.top() + (meta.height() - 11) / 2.0, 13, 11);
        const QColor ink = look.mark == BubbleMark::failed ? VeskColors::rose() : mutedOf(look);
        switch (look.mark) {
        case BubbleMark::sent:
            paintTick(p, markBox, ink);
            break;
        case BubbleMark::delivered:
            paintTick(p, markBox.translated(-4, 0), ink);
            paintTick(p, markBox, ink);
            break;
        case BubbleMark::sending:
        case BubbleMark::waiting: {
            p.setPen(QPen(ink, 1.3));
            p.setBrush(Qt::NoBrush);
            const QRectF clock = markBox.adjusted(1, 0, -1, 0);
            p.drawEllipse(QRectF(clock.center().x() - 5, clock.center().y() - 5, 10, 10));
            p.drawLine(clock.center(), clock.center() + QPointF(0, -3));
            p.drawLine(clock.center(), clock.center() + QPointF(2.5, 0));
            break;
        }
        case BubbleMark::failed:
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QRectF(markBox.center().x() - 5, markBox.center().y() - 5, 10, 10));
            break;
        case BubbleMark::none:
            break;
        }
        right -= 18;
    }
    p.setFont(metaFont());
    p.setPen(mutedOf(look));
    p.drawText(QRect(metaRow.left(), metaRow.top(), right - metaRow.left() + 1, metaRow.height()),
               Qt::AlignRight | Qt::AlignVCenter, metaText(look));

    if (!b.viaBox.isEmpty()) {
        const QRectF icon(b.viaBox.left(), b.viaBox.center().y() - kViaIcon / 2.0, kViaIcon, kViaIcon);
        paintStrokeIcon(p, icon, icons::headset(), VeskColors::amber(), 2);
        const QRect words = b.viaBox.adjusted(kViaIcon + 4, 0, 0, 0);
        p.setFont(metaFont());
        p.setPen(VeskColors::amberText());
        p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(metaFont()).elidedText(look.viaTag, Qt::ElideRight, words.width()));
    }
    if (!b.failBox.isEmpty()) {
        p.setFont(failFont());
        p.setPen(look.out ? VeskColors::onAmber() : VeskColors::roseText());
        p.drawText(b.failBox, Qt::AlignRight | Qt::AlignVCenter, look.failLine);
    }

    // Reaction chips under the box, set in from the sender's side.
    if (!look.reactions.isEmpty()) {
        const QFontMetrics chip(metaFont());
        int x = look.out ? b.box.right() - 8 : b.box.left() + 8;
        const int top = b.box.bottom() - 6;
        for (const QString& r : look.reactions) {
            const int w = chip.horizontalAdvance(r) + 14;
            const QRect c(look.out ? x - w : x, top, w, kChipH);
            p.setPen(QPen(VeskColors::surface(), 2));
            p.setBrush(VeskColors::surface2());
            p.drawRoundedRect(c, kChipH / 2.0, kChipH / 2.0);
            p.setPen(VeskColors::text());
            p.drawText(c, Qt::AlignCenter, r);
            x += look.out ? -(w + 4) : (w + 4);
        }
    }
    p.restore();
}

int dividerHeight() { return 34; }

void paintDayChip(QPainter& p, const QRect& row, const QString& text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(metaFont());
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text) + 20;
    const QRect chip(row.center().x() - w / 2, row.center().y() - 11, w, 22);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(chip, 11, 11);
    p.setPen(VeskColors::text2());
    p.drawText(chip, Qt::AlignCenter, text);
    p.restore();
}

void paintUnreadLine(QPainter& p, const QRect& row, const QString& text) {
    p.save();
    p.setFont(metaFont());
    const QFontMetrics fm(p.font());
    const int w = fm.horizontalAdvance(text) + 16;
    const int y = row.center().y();
    p.setPen(QPen(VeskColors::amber(), 1));
    p.drawLine(row.left() + 12, y, row.center().x() - w / 2, y);
    p.drawLine(row.center().x() + w / 2, y, row.right() - 12, y);
    p.setPen(VeskColors::amberText());
    p.drawText(QRect(row.center().x() - w / 2, row.top(), w, row.height()), Qt::AlignCenter, text);
    p.restore();
}

}  // namespace zenfa::kit


namespace zenfa::kit {

ChatRoundButton::ChatRoundButton(QStringList icon, bool filled, int size, Action tap, QWidget* parent)
    : PressScale(parent), icon_(std::move(icon)), filled_(filled), size_(size) {
    setFixedSize(size, size);
    setCircular(true);
    setAction(std::move(tap));
}

void ChatRoundButton::setAction(Action tap) {
    action_ = std::move(tap);
    setTap(action_ ? action_ : Action([] {}));
    update();
}

void ChatRoundButton::setNotYet(const QString& tip) {
    setAction({});
    setHoverTip(tip);
    setToolTip(tip);
}

void ChatRoundButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size_, size_);
    const double dim = action_ ? 1.0 : 0.4;
    QColor ink = filled_ ? VeskColors::onAmber() : VeskColors::text2();
    if (filled_) {
        QColor fill = VeskColors::amber();
        fill.setAlphaF(dim);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
    } else {
        ink.setAlphaF(dim);
    }
    const double icon = size_ * 0.55;
    paintStrokeIcon(p, QRectF((size_ - icon) / 2, (size_ - icon) / 2, icon, icon), icon_, ink, 2);
}

namespace icons {
const QStringList& sendArrow() {
    static const QStringList l{"M12 19V5", "M6 11l6-6 6 6"};
    return l;
}
const QStringList& attachPlus() {
    static const QStringList l{"M12 5v14", "M5 12h14"};
    return l;
}
}  // namespace icons

}  // namespace zenfa::kit
