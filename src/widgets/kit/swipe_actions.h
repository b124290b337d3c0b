// Swipe actions on list rows: a row swiped sideways past 0.4 of its width runs
// the action of that side and then slides back; a swipe never removes a row.
// The list that paints its rows holds one `SwipeTracker` and feeds it the
// drag (trackpad scrolls and touch; the mouse never swipes on the computer);
// `paintSwipeBehind` draws the revealed action under the moved row.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QColor>
#include <QRectF>
#include <QStringList>

#include "widgets/motion/frame_clock.h"
#include "widgets/theme/colour_role.h"

class QPainter;
class QWheelEvent;

namespace zenfa::kit {

struct SwipeAction {
    QStringList icon;
    QString label;
    ColourRole tone;    // the disc once reached, its faint ground before, the label
    ColourRole onTone;  // the icon once reached
    // The action; the row stays slid aside until it finishes.
    std::function<QCoro::Task<>()> onTap;
};

struct SwipeActions {
    std::optional<SwipeAction> startAction;  // swiped from the start edge towards the end
    std::optional<SwipeAction> endAction;    // swiped from the end edge towards the start
    bool any() const { return startAction || endAction; }
};

inline constexpr double kSwipeThreshold = 0.4;

// One swipe at a time: the row under the drag, its offset, progress and
// whether the threshold is reached, and the slide out and back.
class SwipeTracker {
public:
    enum class Phase { idle, dragging, settling, running };

    explicit SwipeTracker(std::function<void(const std::string& key)> repaint);
    ~SwipeTracker();
    SwipeTracker(const SwipeTracker&) = delete;
    SwipeTracker& operator=(const SwipeTracker&) = delete;

    // Starts a drag of the row `key` with its actions; refused while another
    // row is still away or a row has no action.
    bool begin(const std::string& key, SwipeActions actions, double width, bool rtl);
    // Moves the row by `dx` screen pixels (positive to the right).
    void dragBy(double dx);
    // Lets go: past the threshold the row slides out, the action runs and is
    // waited for, then the row slides back; short of it the row slides back.
    void release();

    Phase phase() const { return phase_; }
    const std::string& key() const { return key_; }
    bool active() const { return phase_ != Phase::idle; }
    // The row's shift in screen pixels.
    double offset() const;
    double progress() const { return progress_; }
    bool reached() const { return reached_; }
    // The action revealed now (by the side the row moved away from), or none.
    const SwipeAction* revealed() const;
    // True when the revealed action is the start action.
    bool revealsStart() const;
    // 0 to 1: the disc's change to its reached look (160 ms).
    double reachedMix() const { return mix_.value(); }
    bool rtl() const { return rtl_; }

private:
    void setOffset(double dx);
    void slideTo(double target, Millis duration, std::function<void()> then);
    QCoro::Task<> runAction(SwipeAction action);
    void finish();

    std::function<void(const std::string&)> repaint_;
    std::string key_;
    SwipeActions actions_;
    double width_ = 1, dx_ = 0, progress_ = 0;
    bool rtl_ = false, reached_ = false;
    Phase phase_ = Phase::idle;
    motion::Motion slide_{0.0};
    motion::Motion mix_{0.0};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The revealed side under a moved row: the surface2 ground, the disc of 36
// px (scaled 0.55 to 1 as the drag nears the threshold) with the icon, and
// the label under it fading in. Aligned 20 px in from the side the action
// belongs to.
void paintSwipeBehind(QPainter& p, const QRectF& row, const SwipeTracker& swipe);

// A trackpad's scroll, as opposed to a mouse wheel: it carries pixel deltas
// or scroll phases, or comes from a touchpad.
bool fromTrackpad(const QWheelEvent& e);

// Icon of the archived rows' swipe: a box with an arrow out of it.
const QStringList& unarchiveIcon();

}  // namespace zenfa::kit
