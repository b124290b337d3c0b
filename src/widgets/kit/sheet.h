// The app sheet: a modal panel that rises from the bottom edge over the
// window, sized to its content under a ceiling that keeps it clear of the
// keyboard and the top of the window, with the sheet pull that joins content
// scrolling to the panel's own open and close motion.
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QVariant>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

// Height limit of a sheet: min(0.9 H, H - K - T - 12).
double sheetCeiling(double windowHeight, double keyboard, double topInset);
// The width of the panel in a window `windowWidth` wide.
double sheetWidth(double windowWidth);

// What the pull needs of the sheet.
class PullTarget {
public:
    virtual ~PullTarget() = default;
    virtual std::optional<double> rise() const = 0;  // absent when it may not pull
    virtual void setRise(double value) = 0;
    virtual double pullHeight() const = 0;
    virtual void beginDrag() = 0;
    virtual void flingRise(double velocity) = 0;  // units per second
    virtual void openFully() = 0;
    virtual void endDrag(double velocity, bool closing) = 0;
    virtual void closeByPull() = 0;
};

// Pull of a sheet by drags; signs: deltas and velocities positive downwards.
class SheetPull {
public:
    explicit SheetPull(PullTarget& target) : t_(target) {}
    double take(double d);
    bool release(double v);
    bool pulling() const { return pulling_; }
    // A drag move of `d` over content scrolled to `offset` (top at `minOffset`):
    // returns how much scrolls the content; the rest is taken by the sheet.
    double dragMove(double d, double offset, double minOffset);
    bool canPull() const;

private:
    PullTarget& t_;
    bool pulling_ = false;
};

// Closes a sheet when the program locks; the lock layer implements it.
class LockCloser {
public:
    virtual ~LockCloser() = default;
    // Registers `shut`; returns the undo action. Runs `shut` at once when locked.
    virtual std::function<void()> closeOnLock(std::function<void()> shut) = 0;
};

class VeskSheet : public QWidget, public PullTarget {
    Q_OBJECT
public:
    struct Options {
        bool dismissible = true;
        bool scroll = false;
        double keyboard = 0;   // keyboard height (bottom inset)
        double topInset = 0;   // the window's status area
        LockCloser* shutOnLock = nullptr;
    };
    using Answer = std::function<void(std::optional<QVariant>)>;

    VeskSheet(QWidget* window, Options options);
    ~VeskSheet() override;

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    QWidget* panel() const { return panel_; }
    // Closes with a value (from the content's own controls).
    void closeWith(const QVariant& value);
    // Closes with no value (barrier, pull, lock).
    void dismiss();
    void onAnswer(Answer answer) { answer_ = std::move(answer); }
    bool closing() const { return closing_; }
    double riseValue() const { return rise_.value(); }
    SheetPull& pull() { return pull_; }
    QRectF panelRect() const;
    void relayout();

    // PullTarget
    std::optional<double> rise() const override;
    void setRise(double value) override;
    double pullHeight() const override;
    void beginDrag() override {}
    void flingRise(double velocity) override;
    void openFully() override;
    void endDrag(double, bool) override {}
    void closeByPull() override;

signals:
    void gone();
    // Once, when the sheet is gone: the value it closed with, or none.
    void answered(QVariant value, bool hasValue);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;
    // Tab and Shift+Tab stay inside the sheet while it is up.
    bool focusNextPrevChild(bool next) override;

private:
    void finish(std::optional<QVariant> value);
    Options o_;
    QWidget* panel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    motion::Motion rise_{0.0};
    SheetPull pull_{*this};
    bool closing_ = false;
    bool answered_ = false;
    std::optional<QVariant> result_;
    Answer answer_;
    std::function<void()> undoLock_;
    std::optional<double> dragY_;
    double lastDragY_ = 0;
    std::int64_t lastDragMs_ = 0;
    double dragVelocity_ = 0;
    QPointer<QWidget> focusBefore_;
};

// The one way to open a sheet: `build` makes the content for the sheet.
VeskSheet* showVeskSheet(QWidget* from, const std::function<QWidget*(VeskSheet&)>& build,
                         VeskSheet::Options options = {});

// Carries a sheet's answer past the sheet's own deletion.
class SheetRelay : public QObject {
    Q_OBJECT
signals:
    void answered(QVariant value, bool hasValue);
};

// Awaits the sheet's answer (none when dismissed).
QCoro::Task<std::optional<QVariant>> sheetAnswer(VeskSheet* sheet);

// The small bar at the top of the kit's sheets: 36 x 4, 10 above, 6 below.
class SheetHandle : public QWidget {
public:
    explicit SheetHandle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace zenfa::kit
