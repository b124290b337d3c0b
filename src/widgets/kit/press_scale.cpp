// Press scaling, keyboard activation, focus ring, hover wash and tips.
#include "widgets/kit/press_scale.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/key_ring.h"
#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

class KitAccessible : public QAccessibleWidget {
public:
    explicit KitAccessible(PressScale* w) : QAccessibleWidget(w, w->role()) {}
    QAccessible::Role role() const override { return static_cast<PressScale*>(widget())->role(); }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        auto* w = static_cast<PressScale*>(widget());
        s.selected = w->selected();
        s.focusable = w->focusPolicy() != Qt::NoFocus;
        if (w->property("kitChecked").isValid()) {
            s.checkable = true;
            s.checked = w->property("kitChecked").toBool();
        }
        s.disabled = !w->ringEnabled() && w->role() != QAccessible::StaticText &&
                     w->role() != QAccessible::Heading && w->role() != QAccessible::Graphic;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        auto* w = static_cast<PressScale*>(widget());
        if (t == QAccessible::Name) return w->label().isEmpty() ? w->accessibleName() : w->label();
        if (t == QAccessible::Value) return w->property("kitValue").toString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object) {
    if (auto* w = qobject_cast<PressScale*>(object)) return new KitAccessible(w);
    return nullptr;
}

}  // namespace

void installKitAccessibility() {
    static bool done = false;
    if (done) return;
    done = true;
    QAccessible::installFactory(kitFactory);
}

PressScale::PressScale(QWidget* parent) : QWidget(parent) {
    installKitAccessibility();
    KeyLead::watch();
    setAttribute(Qt::WA_Hover);
    scale_.onChange([this] { update(); });
    hover_.onChange([this] { update(); });
    refreshFocusPolicy();
}

PressScale::~PressScale() {
    closeTip();
    FocusHalo::release(this);
}

void PressScale::setTap(Action tap) {
    tap_ = std::move(tap);
    refreshFocusPolicy();
    update();
}

void PressScale::setLongPress(Action longPress) {
    longPress_ = std::move(longPress);
    refreshFocusPolicy();
}

void PressScale::setLabel(const QString& label) {
    label_ = label;
    setAccessibleName(label);
    if (tip_.isEmpty()) tip_ = label;
}

void PressScale::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

bool PressScale::ringEnabled() const { return bool(tap_) || (desktopBuild() && bool(longPress_)); }

bool PressScale::washable() const {
    return desktopBuild() && wash_.value_or(bool(tap_) || bool(longPress_));
}

void PressScale::refreshFocusPolicy() {
    setFocusPolicy(ringEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(washable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PressScale::setPressed(bool pressed) {
    if (!tap_ && !longPress_) return;  // a control without actions never scales
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    scale_.animateTo(pressed ? factor_ : 1.0, motion::stillOr(Millis{120}), motion::easeOut);
}

void PressScale::activate() {
    if (!tap_) return;
    if (haptic_) haptic(Haptic::selectionClick);
    tap_();
}

void PressScale::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double s = scale_.value();
    if (s != 1.0) {
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(s, s);
        p.translate(-c);
    }
    p.save();
    paintContent(p);
    p.restore();
    const double wash = hover_.value();
    if (wash > 0 && washable()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(VeskColors::text(), 0.07 * wash));
        if (circular_) p.drawEllipse(QRectF(rect()));
        else p.drawRoundedRect(QRectF(rect()), ringRadius_, ringRadius_);
    }
}

void PressScale::mousePressEvent(QMouseEvent* e) {
    closeTip();
    if (e->button() == Qt::RightButton) {
        // Right click is the long press on the computer only.
        if (desktopBuild() && longPress_) longPress_();
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    if (!tap_ && !longPress_) return QWidget::mousePressEvent(e);
    setPressed(true);
    longFired_ = false;
    if (longPress_) {
        longTimer_.start(kLongPress, false, [this] {
            longFired_ = true;
            setPressed(false);  // a menu opened by it must not leave the item shrunk
            haptic(Haptic::mediumImpact);
            longPress_();
        });
    }
    e->accept();
}

void PressScale::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    longTimer_.stop();
    const bool was = pressed_;
    setPressed(false);
    if (was && !longFired_ && rect().contains(e->position().toPoint())) activate();
    e->accept();
}

void PressScale::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void PressScale::keyPressEvent(QKeyEvent* e) {
    const bool menuKey = e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier));
    if (menuKey && desktopBuild() && longPress_) {
        DeskMenuAt::rect() = QRectF(mapTo(window(), QPoint(0, 0)), QSizeF(size()));
        DeskMenuAt::point().reset();
        longPress_();
        e->accept();
        return;
    }
    if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && tap_ &&
        !e->isAutoRepeat()) {
        activate();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PressScale::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    if (ringEnabled()) FocusHalo::follow(this, ringRadius_, circular_);
}

void PressScale::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    FocusHalo::release(this);
}

void PressScale::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (!desktopBuild()) return;
    if (washable()) hover_.animateTo(1.0, motion::stillOr(Millis{120}), motion::easeOut);
    if (!tip_.isEmpty()) tipTimer_.start(kTipDelay, false, [this] { openTipNow(); });
}

void PressScale::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (washable()) hover_.animateTo(0.0, motion::stillOr(Millis{120}), motion::easeOut);
    closeTip();
}

void PressScale::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    closeTip();
}

void PressScale::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ParentChange) refreshFocusPolicy();
}

void PressScale::openTipNow() {
    if (!isVisible() || tipBox_ || width() <= 0) return;
    if (width() > 96 || height() > 96) return;  // big controls speak for themselves
    QWidget* win = window();
    const QRectF target(mapTo(win, QPoint(0, 0)), QSizeF(size()));
    tipBox_ = new TipBox(win, tip_, target, layoutDirection());
}

void PressScale::closeTip() {
    tipTimer_.stop();
    delete tipBox_.data();
    tipBox_ = nullptr;
}

}  // namespace zenfa::kit
