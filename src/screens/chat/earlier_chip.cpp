#include "screens/chat/earlier_chip.h"

#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const QStringList& arrowUp() {
    static const QStringList l{"M12 19V5", "M6 11l6-6 6 6"};
    return l;
}
QFont chipFont() { return kit::sansFont(12.5, 500); }
constexpr int kPadX = 13, kPadY = 7, kIcon = 13, kGap = 6, kSideMargin = 16;
}  // namespace

double earlierRoom(double textScale) { return std::max(13.0, 12.5 * 1.2 * textScale) + 23.0; }

EarlierChip::EarlierChip(std::function<void()> onTap, QWidget* parent) : PressScale(parent) {
    setObjectName(QStringLiteral("earlier-chip"));
    setScaleFactor(0.94);
    setTap(std::move(onTap));
    fade_.onChange([this] {
        setAttribute(Qt::WA_TransparentForMouseEvents, count_ == 0);
        update();
    });
    slide_.onChange([this] { place(); });
    gap_.onChange([this] { place(); });
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

QString EarlierChip::text() const { return q(l10n().chatEarlierMessagesArrived(shownCount_)); }

QSize EarlierChip::sizeHint() const {
    const int h = int(std::ceil(std::max(13.0, 12.5 * 1.2))) + 2 * kPadY + 1;
    return {int(std::ceil(kPadX * 2 + kIcon + kGap + kit::textWidth(text(), chipFont()))) + 1, h};
}

void EarlierChip::setCount(int count, bool lifted) {
    const bool was = count_ > 0, now = count > 0;
    count_ = std::max(0, count);
    if (now) shownCount_ = count_;
    setLabel(text());
    // Not visible: no taps, also while it fades out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !now);
    if (was != now) {
        fade_.animateTo(now ? 1.0 : 0.0, motion::stillOr(now ? kIn : kOut), motion::easeOut);
        if (motion::motionStill()) slide_.jumpTo(now ? 0.0 : 1.0);
        else slide_.animateTo(now ? 0.0 : 1.0, now ? kSlideIn : kSlideOut, now ? motion::houseCurve : motion::easeInCubic);
    }
    if (lifted != lifted_) {
        lifted_ = lifted;
        const double to = lifted ? kLifted : kLow;
        if (motion::motionStill()) gap_.jumpTo(to);
        else gap_.animateTo(to, kLift, motion::houseCurve);
    }
    setVisible(shownCount_ > 0);
    place();
    update();
}

void EarlierChip::placeIn(const QRect& area) {
    area_ = area;
    place();
}

void EarlierChip::place() {
    if (area_.isEmpty()) return;
    const QSize s = sizeHint();
    const int w = std::min(s.width(), area_.width() - 2 * kSideMargin);
    const double slide = slide_.value() * 0.4 * s.height();
    const int y = int(std::round(area_.bottom() + 1 - gap_.value() - s.height() + slide));
    setGeometry(area_.left() + (area_.width() - w) / 2, y, std::max(0, w), s.height());
}

void EarlierChip::paintContent(QPainter& p) {
    if (shownCount_ == 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(fade_.value(), 0.0, 1.0));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
    const double r = box.height() / 2;
    // The shadow: the palette's ink at 30 %, soft, kept inside the chip's box.
    QColor shade = VeskColors::ink();
    for (int i = 4; i >= 1; --i) {
        shade.setAlphaF(0.3 / (i * 3.0));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(box.translated(0, 1.5).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), r, r);
    }
    p.setPen(QPen(kit::withOpacity(VeskColors::amber(), 0.45), 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(box, r, r);
    kit::paintStrokeIcon(p, QRectF(kPadX, (height() - 1 - kIcon) / 2.0, kIcon, kIcon), arrowUp(), VeskColors::amber(), 2.2);
    const double x = kPadX + kIcon + kGap;
    kit::drawText(p, QRectF(x, 0, width() - x - kPadX + 2, height() - 1), text(), chipFont(), VeskColors::text(),
                  Qt::AlignLeft | Qt::AlignVCenter);
}

// ---- the room ----------------------------------------------------------------------

EarlierRoomDriver::EarlierRoomDriver(std::function<void(int)> apply) : apply_(std::move(apply)) {
    run_.onChange([this] {
        const double x = from_ + (to_ - from_) * motion::houseCurve(std::clamp(run_.value(), 0.0, 1.0));
        if (x != current_) move(x);
    });
}

void EarlierRoomDriver::aim(bool show, double textScale) {
    const double target = show ? earlierRoom(textScale) : 0.0;
    if (target == to_) return;
    from_ = current_;
    to_ = target;
    if (!motion::motionStill()) {
        run_.run(0.0, 1.0, kRun);
        return;
    }
    run_.stop();
    auto alive = alive_;
    motion::FrameClock::instance().afterFrame([this, alive, target] {
        if (*alive && to_ == target) move(target);
    });
}

void EarlierRoomDriver::move(double x) {
    current_ = x;
    if (apply_) apply_(int(std::round(x)));
}

}  // namespace zenfa
