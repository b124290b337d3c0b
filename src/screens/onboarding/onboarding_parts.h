// What every first-run step is made of: texts with emphasis marks, the
// step page (body over footer), the main action and the secondary link.
#pragma once

#include <functional>
#include <vector>

#include <QGraphicsEffect>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/entrance.h"
#include "widgets/motion/frame_clock.h"

#include "widgets/kit/controls.h"
#include "widgets/theme/colour_role.h"

class QVBoxLayout;

namespace zenfa::onboard {

// A paragraph whose runs between "*" marks are emphasised: italic in the
// accent's text colour, or (for `Emphasis::weight`) in weight 600.
class MarkedText : public QWidget {
public:
    enum class Emphasis { accentItalic, weight, medium };
    MarkedText(const QString& text, QFont font, ColourRole colour, Emphasis emphasis, double lineHeight,
               Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    QSize minimumSizeHint() const override { return QSize(40, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    ColourRole colour_;
    Emphasis emphasis_;
    double lineHeight_;
    Qt::Alignment align_;
};

MarkedText* headline(const QString& text, QWidget* parent = nullptr);
MarkedText* lead(const QString& text, QWidget* parent = nullptr);
QWidget* monoLabel(const QString& text, bool centred, QWidget* parent = nullptr);

// The step's main action (the kit's filled button) and the quiet secondary link.
kit::VeskPrimaryButton* cta(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
kit::VeskGhostButton* textLink(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

// A step's page: a body column (insets 28 at the sides, `top` above, 16 below)
// taking the free height, and a footer of full-width children.
class StepPage : public QWidget {
public:
    StepPage(int top, bool centred, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    QVBoxLayout* footer() const { return footer_; }
    QWidget* footerBox() const;
    void gap(int px);
    void footerGap(int px);
    // The control that takes the keyboard focus when the step shows.
    void setFirstFocus(QWidget* w) { first_ = w; }
    QWidget* firstFocus() const { return first_; }

private:
    QVBoxLayout* body_;
    QVBoxLayout* footer_;
    QWidget* first_ = nullptr;
};

// Draws its widget at an opacity while it sits `shift` px below its place
// (and `across` px to the right).
class RiseEffect : public QGraphicsEffect {
public:
    explicit RiseEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}
    void set(double shown, double shift, double across = 0);
    double shown() const { return shown_; }
    double shift() const { return shift_; }
    double across() const { return across_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double shown_ = 1, shift_ = 0, across_ = 0;
};

// A step's entrance: one driver from 0 to 1 over `length`, and the pieces
// that fade in while rising into place over their own part of it. Pieces
// carry no effect once the driver rests at its end.
class Timeline : public QObject {
public:
    using Progress = std::function<double(double driver)>;
    Timeline(QWidget* owner, Millis length);
    // Plays from the start when `fresh` and entrances are on; else at its end at once.
    void start(bool fresh);
    void end();
    double value() const { return driver_.value(); }
    bool running() const { return driver_.running(); }
    Millis length() const { return length_; }
    // `child` fades in by `progress` of the driver, rising `by` px.
    void add(QWidget* child, Progress progress, double by);
    // `child` is repainted on every change (it reads `value()` itself).
    void watch(QWidget* child);
    // The piece as drawn now: opacity and shift (1 and 0 without an entrance).
    static double shownOf(const QWidget* child);
    static double shiftOf(const QWidget* child);

private:
    void sync();
    struct Piece {
        QPointer<QWidget> child;
        Progress progress;
        double by;
    };
    QWidget* owner_;
    Millis length_;
    motion::Motion driver_{0.0};
    motion::Entrance entrance_;
    std::vector<Piece> pieces_;
    std::vector<QPointer<QWidget>> watched_;
};

// easeOutCubic over [begin, end] of the driver (the welcome step's pieces).
Timeline::Progress between(double begin, double end);
// A 650 ms fade from `ms` on a timeline `total` ms long (the identity step's pieces).
Timeline::Progress fadeAt(double ms, double total);

}  // namespace zenfa::onboard
