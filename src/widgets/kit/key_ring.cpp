// Keyboard lead, desktop menu position, the focus ring and the tip box.
#include "widgets/kit/key_ring.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

KeyLead& KeyLead::instance() {
    static KeyLead lead;
    return lead;
}

void KeyLead::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    emit changed(on);
}

void KeyLead::watch() {
    static bool added = false;
    if (added || !qApp) return;
    added = true;
    qApp->installEventFilter(&instance());
}

bool KeyLead::pointerMenuClosed() {
    instance().setOn(false);
    return false;
}

bool KeyLead::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Left: case Qt::Key_Right:
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Menu: case Qt::Key_F10:
                if (!key->isAutoRepeat()) setOn(true);
                break;
            default: break;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // Qt delivers the press to the widget and its parents; act on it once.
        static const QEvent* last = nullptr;
        if (last != event) {
            last = event;
            auto* mouse = static_cast<QMouseEvent*>(event);
            setOn(false);
            if (mouse->button() == Qt::RightButton) {
                DeskMenuAt::point() = mouse->globalPosition();
                DeskMenuAt::rect().reset();
            } else {
                DeskMenuAt::point().reset();
            }
        }
    }
    return false;  // never consumed
}

std::optional<QPointF>& DeskMenuAt::point() {
    static std::optional<QPointF> p;
    return p;
}
std::optional<QRectF>& DeskMenuAt::rect() {
    static std::optional<QRectF> r;
    return r;
}

FocusHalo::FocusHalo(QWidget* window) : QWidget(window) {
    setObjectName("focus-ring");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    QObject::connect(&KeyLead::instance(), &KeyLead::changed, this, [this] { place(); });
}

FocusHalo* FocusHalo::of(QWidget* window) {
    return window ? window->findChild<FocusHalo*>("focus-ring", Qt::FindDirectChildrenOnly) : nullptr;
}

void FocusHalo::follow(QWidget* control, double radius, bool circular) {
    QWidget* window = control->window();
    FocusHalo* halo = of(window);
    if (!halo) halo = new FocusHalo(window);
    if (halo->target_) halo->target_->removeEventFilter(halo);
    halo->target_ = control;
    halo->radius_ = radius;
    halo->circular_ = circular;
    control->installEventFilter(halo);
    halo->place();
}

void FocusHalo::release(QWidget* control) {
    FocusHalo* halo = of(control->window());
    if (halo && halo->target_ == control) {
        control->removeEventFilter(halo);
        halo->target_ = nullptr;
        halo->hide();
    }
}

bool FocusHalo::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move: case QEvent::Resize: case QEvent::Show: case QEvent::Hide: place(); break;
        default: break;
    }
    return false;
}

void FocusHalo::place() {
    if (!target_ || !KeyLead::instance().on() || !target_->isVisible() || !target_->hasFocus()) {
        hide();
        return;
    }
    const QPoint topLeft = target_->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(topLeft, target_->size()).adjusted(-4, -4, 4, 4));
    show();
    raise();
    update();
}

void FocusHalo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VeskColors::amber(), 2));
    p.setBrush(Qt::NoBrush);
    // The frame is 3 outside the control; the pen's middle sits 1 inside that edge.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF mid = outer.adjusted(1, 1, -1, -1);
    if (circular_) {
        p.drawEllipse(mid);
    } else {
        const double r = radius_ + 3 - 1;
        p.drawRoundedRect(mid, r, r);
    }
}

QRectF tipPlace(double W, double H, double w, double h, const QRectF& R) {
    w = std::min(w, W);
    h = std::min(h, H);
    double y = R.bottom() + 6;
    if (y + h > H - 8) y = R.top() - 6 - h;
    const double upper = std::max(8.0, W - 8 - w);
    const double x = std::clamp(R.center().x() - w / 2, 8.0, upper);
    y = std::max(8.0, y);
    return {x, y, w, h};
}

TipBox::TipBox(QWidget* window, const QString& text, const QRectF& target, Qt::LayoutDirection dir)
    : QWidget(window), text_(text) {
    setObjectName("hover tip");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setLayoutDirection(dir);
    setAccessibleName(QString());
    const QFont f = sansFont(12.5);
    const QFontMetricsF fm(f);
    const double textW = std::min(280.0 - 20, fm.horizontalAdvance(text));
    const QRectF box = tipPlace(window->width(), window->height(), textW + 20, fm.height() + 12, target);
    setGeometry(box.toAlignedRect());
    fade_.onChange([this] { update(); });
    fade_.animateTo(1.0, motion::stillOr(Millis{120}), motion::easeOut);
    show();
    raise();
}

void TipBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fade_.value());
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::text());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setPen(VeskColors::surface());
    p.setFont(sansFont(12.5));
    p.drawText(QRectF(rect()).adjusted(10, 6, -10, -6), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace zenfa::kit
