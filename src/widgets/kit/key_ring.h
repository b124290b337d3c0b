// Keyboard lead, desktop menu position, the focus ring drawn around the
// focused control and the hover tip box.
//
// One ring per window follows the focused kit control, so controls keep their
// own size; it shows only while the user leads with the keyboard (after Tab, an
// arrow key, the context-menu key or F10) and hides at the next pointer press.
#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class KeyLead : public QObject {
    Q_OBJECT
public:
    static KeyLead& instance();
    bool on() const { return on_; }
    void setOn(bool on);
    // Registers the program-wide key and pointer routes once.
    static void watch();
    // The desktop menu calls it when a menu opened at the pointer closes.
    static bool pointerMenuClosed();

signals:
    void changed(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool on_ = false;
};

// Where the next desktop context menu opens.
struct DeskMenuAt {
    static std::optional<QPointF>& point();  // last secondary-button press (global)
    static std::optional<QRectF>& rect();    // control whose menu the keyboard asked for
    static void watch() { KeyLead::watch(); }
};

// The focus ring: a 2-wide accent frame 3 outside the control.
class FocusHalo : public QWidget {
public:
    static void follow(QWidget* control, double radius, bool circular);
    static void release(QWidget* control);
    static FocusHalo* of(QWidget* window);  // the window's ring, if any (tests)
    QWidget* target() const { return target_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusHalo(QWidget* window);
    void place();
    QPointer<QWidget> target_;
    double radius_ = 12;
    bool circular_ = false;
};

// Placement of a tip w x h for a target R in an overlay W x H.
QRectF tipPlace(double W, double H, double w, double h, const QRectF& R);

// The tip box over everything in the window.
class TipBox : public QWidget {
public:
    TipBox(QWidget* window, const QString& text, const QRectF& target, Qt::LayoutDirection dir);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    motion::Motion fade_{0.0};
};

}  // namespace zenfa::kit
