#include "widgets/kit/swipe_actions.h"

#include <algorithm>
#include <cmath>

#include <QInputDevice>
#include <QPainter>
#include <QWheelEvent>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {
constexpr Millis kSlide{200};
constexpr Millis kDiscTone{160};
constexpr double kDisc = 36, kIcon = 19, kInset = 20, kLabelGap = 4;
}  // namespace

SwipeTracker::SwipeTracker(std::function<void(const std::string& key)> repaint) : repaint_(std::move(repaint)) {
    auto changed = [this] {
        if (!key_.empty() && repaint_) repaint_(key_);
    };
    slide_.onChange(changed);
    mix_.onChange(changed);
}

SwipeTracker::~SwipeTracker() = default;

bool SwipeTracker::begin(const std::string& key, SwipeActions actions, double width, bool rtl) {
    if (phase_ != Phase::idle || !actions.endAction || width <= 0) return false;
    key_ = key;
    actions_ = std::move(actions);
    width_ = width;
    rtl_ = rtl;
    dx_ = 0;
    progress_ = 0;
    reached_ = false;
    mix_.jumpTo(0);
    phase_ = Phase::dragging;
    return true;
}

void SwipeTracker::dragBy(double dx) {
    if (phase_ != Phase::dragging) return;
    setOffset(dx_ + dx);
}

void SwipeTracker::setOffset(double dx) {
    // Towards the end edge is to the right in left-to-right text.
    const bool towardsEnd = rtl_ ? dx < 0 : dx > 0;
    if (towardsEnd && !actions_.startAction) dx = 0;
    dx_ = std::clamp(dx, -width_, width_);
    progress_ = std::abs(dx_) / width_;
    const bool now = progress_ >= kSwipeThreshold - 1e-9;
    if (now != reached_) {
        reached_ = now;
        if (now) haptic(Haptic::selectionClick);
        mix_.animateTo(now ? 1.0 : 0.0, kDiscTone, motion::easeOut);
    }
    if (repaint_) repaint_(key_);
}

double SwipeTracker::offset() const {
    if (phase_ == Phase::dragging) return dx_;
    return slide_.value();
}

bool SwipeTracker::revealsStart() const {
    const double dx = offset();
    return rtl_ ? dx < 0 : dx > 0;
}

const SwipeAction* SwipeTracker::revealed() const {
    if (phase_ == Phase::idle || offset() == 0) return nullptr;
    const auto& a = revealsStart() ? actions_.startAction : actions_.endAction;
    return a ? &*a : nullptr;
}

void SwipeTracker::slideTo(double target, Millis duration, std::function<void()> then) {
    slide_.onDone(std::move(then));
    slide_.run(slide_.value(), target, motion::stillOr(duration), motion::easeOutCubic);
}

void SwipeTracker::release() {
    if (phase_ != Phase::dragging) return;
    phase_ = Phase::settling;
    slide_.jumpTo(dx_);
    if (!reached_) {
        slideTo(0, kSlide, [this] { finish(); });
        return;
    }
    const bool start = revealsStart();
    const SwipeAction action = start ? *actions_.startAction : *actions_.endAction;
    const double out = dx_ < 0 ? -width_ : width_;
    std::weak_ptr<int> alive = alive_;
    slideTo(out, kSlide, [this, alive, action] {
        if (alive.expired()) return;
        phase_ = Phase::running;
        runAction(action);
    });
}

QCoro::Task<> SwipeTracker::runAction(SwipeAction action) {
    std::weak_ptr<int> alive = alive_;
    try {
        if (action.onTap) co_await action.onTap();
    } catch (...) {
        // A failed action still lets the row come back.
    }
    if (alive.expired()) co_return;
    phase_ = Phase::settling;
    slideTo(0, kSlide, [this, alive] {
        if (!alive.expired()) finish();
    });
}

void SwipeTracker::finish() {
    const std::string key = key_;
    slide_.onDone({});
    phase_ = Phase::idle;
    dx_ = 0;
    progress_ = 0;
    reached_ = false;
    mix_.jumpTo(0);
    key_.clear();
    actions_ = {};
    if (repaint_ && !key.empty()) repaint_(key);
}

void paintSwipeBehind(QPainter& p, const QRectF& row, const SwipeTracker& swipe) {
    const SwipeAction* a = swipe.revealed();
    if (!a) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(row, VeskColors::surface2());
    const double progress = std::abs(swipe.offset()) / std::max(1.0, row.width());
    const double t = std::clamp(progress / kSwipeThreshold, 0.0, 1.0);
    const bool still = motion::motionStill();
    const double scale = still ? 1.0 : 0.55 + 0.45 * motion::easeOut(t);
    const double labelOpacity = still ? 1.0 : t;
    // The start action sits at the start edge: the left in left-to-right text.
    const bool atLeft = swipe.revealsStart() != swipe.rtl();
    const QFont font = VeskType::mono(9.5, {.letter = 0.04, .weight = 600}).font();
    const QFontMetricsF fm(font);
    const double labelW = std::max(kDisc, fm.horizontalAdvance(a->label));
    const double slotW = labelW;
    const double slotX = atLeft ? row.left() + kInset : row.right() - kInset - slotW;
    const double blockH = kDisc + kLabelGap + fm.height();
    const double top = row.top() + (row.height() - blockH) / 2;
    const QPointF centre(slotX + slotW / 2, top + kDisc / 2);
    const double m = swipe.reachedMix();
    const QColor tone = a->tone.now();
    const QColor ground = mix(withOpacity(tone, 0.12), tone, m);
    const QColor iconColour = mix(tone, a->onTone.now(), m);
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawEllipse(QPointF(0, 0), kDisc / 2, kDisc / 2);
    paintStrokeIcon(p, QRectF(-kIcon / 2, -kIcon / 2, kIcon, kIcon), a->icon, iconColour, 1.8);
    p.restore();
    p.setOpacity(p.opacity() * labelOpacity);
    p.setFont(font);
    p.setPen(tone);
    p.drawText(QRectF(slotX - 8, top + kDisc + kLabelGap, slotW + 16, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               a->label);
    p.restore();
}

bool fromTrackpad(const QWheelEvent& e) {
    if (e.phase() != Qt::NoScrollPhase) return true;
    if (!e.pixelDelta().isNull()) return true;
    const QPointingDevice* d = e.pointingDevice();
    return d && d->type() == QInputDevice::DeviceType::TouchPad;
}

const QStringList& unarchiveIcon() {
    static const QStringList paths{"M4 8h16v12H4z", "M3 4h18v4H3z", "M12 17v-6", "M9 13.5l3-3l3 3"};
    return paths;
}

}  // namespace zenfa::kit
