// TorVesk: the small ring that tells how the link to Tor and the relays
// stands: a coloured ring with a dot that pulses while Tor is starting,
// optionally followed by a one-line status text. In the "private" send mode
// a tap explains the link state, or opens the bridge settings when automatic
// bridges struggle. All motion runs on the current Clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>
#include <QWidget>

#include "app/state/link_clock.h"
#include "app/state/link_view.h"
#include "core/runtime/clock.h"
#include "widgets/tor_ring/tor_ring_colours.h"

namespace zenfa {

class AppState;

class TorVesk : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1500;
    static constexpr int kColourMs = 260;
    static constexpr int kTextFadeMs = 220;

    TorVesk(AppState& state, bool labelled, QWidget* parent = nullptr);
    ~TorVesk() override;

    // What a tap opens; the pages and sheets belong to the views that make the ring.
    std::function<void()> openBridges = [] {};
    std::function<void()> explain = [] {};

    void setMotionStill(bool still) { motionStill_ = still; }
    void setDark(bool dark);

    // What the views and tests read.
    bool labelled() const { return labelled_; }
    bool pulsing() const;
    double pulseValue() const;  // 0..1 within the current pulse
    int pulseRepeats() const { return repeats_; }
    QColor markColour() const;
    bool tappable() const;
    const LinkClock& linkClock() const { return clock_; }
    QSize sizeHint() const override;

    // Runs on every change of the application state.
    void sync();
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void tick();
    void startPulse(int repeats);
    void stopPulse();
    void frame();
    void drawMark(QPainter& painter, QPointF centre, const QColor& colour, bool reachable, LinkKind kind);

    AppState& state_;
    bool labelled_;
    bool motionStill_ = false;
    bool dark_ = false;
    RingPalette palette_ = RingPalette::light();
    LinkClock clock_;

    // The pulse controller.
    Timer frameTimer_;
    std::int64_t pulseStartMs_ = 0;
    int repeats_ = 0;
    bool running_ = false;
    bool played_ = false;
    std::int64_t attemptSeen_ = 0;

    // Colour and text transitions.
    QColor fromColour_, toColour_;
    std::int64_t colourStartMs_ = 0;
    LinkKind shownKind_ = LinkKind::off;
    std::string oldText_;
    QColor oldTextColour_;
    std::int64_t textStartMs_ = -1'000'000;
    bool firstSync_ = true;
};

}  // namespace zenfa
