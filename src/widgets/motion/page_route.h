// The app's page route: pages of a navigation stack shown one over another,
// each coming in over 280 ms (fading in while rising the last 3.5 % of its
// height) and leaving the same way, drawn by the back preview, which also turns
// a predictive back gesture into a live preview of the page leaving. The
// computer has no such gestures: the gesture entry points keep their place and
// are only ever called by platforms (and tests) that deliver them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"
#include "widgets/route/nav_stack.h"

namespace zenfa::motion {

inline constexpr Millis kPageForward{280};
inline constexpr Millis kPageReverse{280};

// How a page is drawn for a transition value.
struct PreviewFrame {
    double opacity = 1, dx = 0, dy = 0, scale = 1, radius = 0;
};
// Without a gesture: p in [0, 1], `reverse` while the page leaves.
PreviewFrame pageTransitionFrame(double p, bool reverse, QSizeF size, bool still);
// With a gesture: `commit` is the transition value when the gesture committed.
PreviewFrame gesturePreviewFrame(double p, std::optional<double> commit, bool fromLeftEdge, QSizeF size);

// A page may bring its own transition: its durations and how it is drawn
// (unset: the page route's), and `step`, told every transition value (and
// whether the page is leaving) before the page's picture is taken again, so
// that the page can move parts of itself along with the transition.
struct PageTransition {
    std::function<Millis(bool reverse)> duration;
    std::function<PreviewFrame(double p, bool reverse, QSizeF size, bool still)> frame;
    std::function<void(double p, bool reverse)> step;
};
void setPageTransition(QWidget* page, PageTransition transition);
const PageTransition* pageTransitionOf(const QWidget* page);

// Shows the routes of one navigation stack.
class PageStackView : public QWidget, public NavObserver {
public:
    explicit PageStackView(NavStack& stack, QWidget* parent = nullptr);
    ~PageStackView() override;

    NavStack& stack() { return stack_; }
    // The transition value of a route (1 fully in), or none when not shown here.
    std::optional<double> transitionOf(Route* route) const;
    bool transitioning() const;
    PreviewFrame frameOf(Route* route) const;

    // Predictive back gesture. Start answers whether it was accepted.
    struct GestureGate {
        bool fromButton = false;
        bool locked = false;         // the lock cover is up
        bool popAllowed = true;
    };
    bool gestureStart(const GestureGate& gate, bool fromLeftEdge, double progress);
    void gestureProgress(double progress);
    void gestureCommit(bool locked);
    void gestureCancel();
    bool gestureOn() const { return gesture_; }

    void didPush(Route* route, Route* previous) override;
    void didPop(Route* route, Route* previous) override;
    void didRemove(Route* route, Route* previous) override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    class Layer;
    friend class Layer;
    struct Shown {
        QPointer<QWidget> page;
        std::unique_ptr<Motion> t;
        bool leaving = false;
        QPixmap snapshot;
    };
    void settle(Route* route);
    void drop(Route* route);
    // Tells a page that follows its transition the new value and takes its picture again.
    void stepped(Route* route);
    void snapshot(Shown& s);
    // Draws the pages in transition over the live pages below them.
    void paintTransitions(QPainter& p);
    void restack();
    NavStack& stack_;
    Layer* layer_ = nullptr;
    std::map<Route*, Shown> shown_;
    std::vector<Route*> order_;
    bool gesture_ = false;
    bool fromLeft_ = true;
    std::optional<double> commit_;
    Route* gestureRoute_ = nullptr;
};

}  // namespace zenfa::motion
