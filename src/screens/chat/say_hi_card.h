// The say-hi card over a brand-new conversation: a first contact does not
// learn that they were added until the first message arrives, so the card
// invites the user to wave. One tap (on the art or on "Wave") hands the wave
// to the page; a card waves at most once. Without a waving sticker the art
// is a glowing hand that wiggles.
#pragma once

#include <functional>

#include <QRect>
#include <QWidget>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

namespace kit {
class PressScale;
}

class SayHiCard : public QWidget {
public:
    // The origin of the wave on screen (empty when no sticker is drawn) and
    // the sticker's clock (-1 when unknown).
    using Wave = std::function<void(QRect origin, double clock)>;
    static constexpr int kMaxWidth = 320;
    static constexpr Millis kWiggle{720};
    static constexpr Millis kFirstWiggle{650};
    static constexpr Millis kEntrance{300};

    explicit SayHiCard(Wave onWave, QWidget* parent = nullptr);

    // 120 when the offered height is at least 440, else 88.
    static int artSizeFor(int height);
    int artSize() const { return artSizeFor(height()); }
    bool waved() const { return waved_; }
    kit::PressScale& waveButton() { return *button_; }
    // The card's box and the art's box, in the view.
    QRect cardRect() const;
    QRect artRect() const;
    double wiggleValue() const { return wiggle_.value(); }
    // The hand's turn now, in radians.
    double handTurn() const;
    void wave();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    int cardHeight(int width) const;
    void place();

    Wave onWave_;
    bool waved_ = false;
    bool shownOnce_ = false;
    kit::PressScale* button_ = nullptr;
    motion::Motion wiggle_{0.0};
    motion::Motion entrance_{1.0};
    Timer firstWiggle_;
};

}  // namespace zenfa
