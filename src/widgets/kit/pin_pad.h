// The digit pad of every PIN entry and the row of dots above it.
//
// `PinPad` keeps no digits: each press goes to its owner, which holds the
// text, says whether it may be submitted (`setCanSubmit`) and whether the pad
// takes input at all (`setTakesInput`). Keys: 1-9 in three rows, then the
// check key, 0 and the delete key, left to right in every language. A
// hardware keyboard's digits (top row and keypad), Backspace and Enter work
// too; while the pad takes no input those keys pass on to the views around.
//
// `PinDots` shows how many characters were entered, never what: at least
// `minDots` dots and at most 12, filled up to the count, rose after a wrong
// entry, shaken by the owner's shake motion.
#pragma once

#include <array>
#include <functional>

#include <QColor>
#include <QWidget>

#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class PinKey;

class PinPad : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString& digit)> onDigit;
        std::function<void()> onBack;
        std::function<void()> onSubmit;
    };
    static constexpr int kKeyWidth = 92, kKeyHeight = 72, kCircle = 68, kLastRowSpace = 6;
    static constexpr Millis kDim{160};

    explicit PinPad(Actions actions, QWidget* parent = nullptr);

    void setCanSubmit(bool can);
    void setTakesInput(bool takes);
    // Asks for keyboard focus once the pad has been drawn.
    void grabFocusWhenShown() { grabFocus_ = true; }
    bool canSubmit() const { return canSubmit_; }
    bool takesInput() const { return takes_; }
    // Keys in reading order: "1".."9", check, "0", delete.
    PinKey* key(int index) const { return keys_[std::size_t(index)]; }
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rewire();

    Actions actions_;
    bool canSubmit_ = false;
    bool takes_ = true;
    bool grabFocus_ = false;
    bool shownOnce_ = false;
    std::array<PinKey*, 12> keys_{};
};

// One key of the pad: a digit in a filled circle, or an icon.
class PinKey : public PressScale {
    Q_OBJECT
public:
    PinKey(QString digit, QStringList icon, QWidget* parent = nullptr);
    void setStrong(bool strong);
    void setDim(bool dim);
    const QString& digit() const { return digit_; }
    double dimNow() const { return dim_.value(); }

protected:
    void paintContent(QPainter& p) override;

private:
    QString digit_;
    QStringList icon_;
    bool strong_ = false;
    motion::Motion dim_{1.0};
    motion::Motion downT_{0.0};
    bool wasDown_ = false;
};

class PinDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostDots = 12;
    static constexpr Millis kFill{220};

    explicit PinDots(QWidget* parent = nullptr);
    void setCount(int count);
    void setTint(const QColor& tint);
    void setError(bool error);
    // The owner's shake (0 to 1), or none.
    void setShake(const motion::Motion* shake) { shake_ = shake; }
    void setMinDots(int minDots);
    void setLetters(bool letters);
    int count() const { return count_; }
    int shownDots() const;
    QSize sizeHint() const override;
    // How far the row is moved sideways now.
    double shakeOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void respeak();

    int count_ = 0;
    int minDots_ = 4;
    bool error_ = false;
    bool letters_ = false;
    QColor tint_;
    const motion::Motion* shake_ = nullptr;
    std::array<motion::Motion, kMostDots> fill_;
};

}  // namespace zenfa::kit
