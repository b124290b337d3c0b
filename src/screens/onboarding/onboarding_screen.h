// The first-run flow: a step bar over one step page at a time. The user moves
// only with the steps' own actions (and back with the bar's back button,
// Escape or Alt+Left); the last step ends the flow through `onDone`.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/runtime/clock.h"
#include "screens/onboarding/onboarding_ops.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

namespace kit {
class IconTap;
class StepTrack;
}  // namespace kit

enum class OnboardStep { welcome, identity, name, route, delivery, desk, invite };

// Six steps; the fifth is the computer's tray note on the computer, else the delivery choice.
std::vector<OnboardStep> onboardingSteps(bool desk);
// The routes offered: "private", and "balanced" unless direct Tor is blocked
// while the current mode is not already "balanced".
std::vector<std::string> onboardingRoutes(bool skipDirect, bool balancedNow);

class OnboardStepBar;

class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    OnboardingScreen(OnboardingOps ops, std::function<void()> onDone, QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    const std::vector<OnboardStep>& steps() const { return steps_; }
    // The whole page shown, and the page the flow is on or moving to.
    int at() const;
    int target() const { return target_; }
    double position() const { return pos_.value(); }
    bool settling() const { return settleTimer_.isActive(); }
    QWidget* stepView() const { return view_; }
    // The step still fading out during a move, or none.
    QWidget* fadingView() const { return fading_; }
    OnboardStep stepNow() const { return steps_[std::size_t(page_)]; }
    bool wasLeft(OnboardStep step) const { return left_.count(step) > 0; }
    // The counter text, "03 / 06".
    QString counterText() const;

    void next();
    void back();
    void go(int index);

    OnboardingOps& ops() { return ops_; }

    static constexpr Millis kMove{320};
    static constexpr Millis kSettle{620};
    static constexpr int kDeskColumn = 520;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void reached(int index);
    void showStep(int index, bool again = false);
    // The step shown and the one leaving cross-fade nearly in place while the flow moves.
    void frames();
    void dropFading();
    void relocalise();
    void layOut();
    QWidget* makeStep(OnboardStep step, bool fresh);

    OnboardingOps ops_;
    std::function<void()> onDone_;
    std::vector<OnboardStep> steps_;
    int page_ = 0, target_ = 0;
    std::set<OnboardStep> left_;
    motion::Motion pos_{0.0};
    Timer settleTimer_;
    QWidget* column_ = nullptr;
    // Steps that left, out of the tree until they are deleted; they never outlive the flow.
    std::vector<QPointer<QWidget>> leaving_;
    OnboardStepBar* bar_ = nullptr;
    QPointer<QWidget> view_, fading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa

namespace zenfa {
// The first-run flow of the running state, for the onboarding gate: it marks
// onboarding done when its last step is left.
QWidget* makeOnboarding(QWidget* parent, OnboardingOps ops);
QWidget* makeOnboarding(QWidget* parent);
}  // namespace zenfa
