#include "widgets/kit/select_bar.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>

#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

SelectAction::SelectAction(QStringList icon, const QString& label, QWidget* parent)
    : PressScale(parent), icon_(std::move(icon)) {
    setFixedSize(44, 44);
    setCircular(true);
    setScaleFactor(0.86);
    setLabel(label);
    setRole(QAccessible::Button);
    shown_.onChange([this] { update(); });
    setAction({});
}

void SelectAction::setAction(Action tap) {
    const bool was = bool(action_);
    action_ = std::move(tap);
    setTap(action_ ? action_ : Action{});
    setAttribute(Qt::WA_TransparentForMouseEvents, !action_);
    setFocusPolicy(action_ ? Qt::TabFocus : Qt::NoFocus);
    const double target = action_ ? 1.0 : 0.0;
    if (was != bool(action_) || shown_.value() != target) shown_.animateTo(target, motion::stillOr(Millis(160)));
}

void SelectAction::paintContent(QPainter& p) {
    const double v = std::clamp(shown_.value(), 0.0, 1.0);
    if (v <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(v);
    paintStrokeIcon(p, QRectF(11, 11, 22, 22), icon_, VeskColors::text(), 1.8);
}

SelectBar::SelectBar(std::function<QString(std::int64_t)> countText, const QString& doneLabel,
                     const QString& copyLabel, const QString& forwardLabel, Action done, QWidget* parent)
    : QWidget(parent), countText_(std::move(countText)) {
    setObjectName(QStringLiteral("select"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    done_ = new ChatRoundButton(icons::close(), false, 44, std::move(done), this);
    done_->setLabel(doneLabel);
    done_->setScaleFactor(0.86);
    row->addWidget(done_);
    row->addSpacing(4);
    countBox_ = new QWidget(this);
    countBox_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(countBox_, 1);
    copy_ = new SelectAction(icons::copy(), copyLabel, this);
    forward_ = new SelectAction(icons::forward(), forwardLabel, this);
    row->addWidget(copy_);
    row->addWidget(forward_);
    count_.onChange([this] { update(); });
    setAutoFillBackground(false);
}

void SelectBar::setCount(std::int64_t count) {
    if (!counted_) {
        counted_ = true;
        count_.jumpTo(double(count));
    } else if (count_.target() != double(count) || !count_.running()) {
        count_.animateTo(double(count), motion::stillOr(Millis(200)), motion::easeOut);
    }
    setAccessibleName(countText_(count));
    update();
}

void SelectBar::setCopy(Action copy) { copy_->setAction(std::move(copy)); }
void SelectBar::setForward(Action forward) { forward_->setAction(std::move(forward)); }

QString SelectBar::countLine() const { return countText_(std::llround(count_.value())); }

void SelectBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
    paintHairline(p, QRectF(rect()), Qt::BottomEdge, VeskColors::line());
    const VeskTextStyle style = VeskType::sans({.size = 16, .weight = 600});
    const QRect box = countBox_->geometry();
    const QFont f = style.font();
    const QString line = QFontMetrics(f).elidedText(countLine(), Qt::ElideRight, box.width());
    p.setFont(f);
    p.setPen(VeskColors::text());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, line);
}

int pickMarkRoom() { return 10 + 22 + 6; }

void paintPickMark(QPainter& p, const QRect& row, double v) {
    v = std::clamp(v, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (v > 0) {
        QColor ground = VeskColors::amberSoft();
        ground.setAlphaF(ground.alphaF() * v);
        p.fillRect(row, ground);
    }
    const QRectF circle(row.left() + 10 + 1, row.center().y() - 11 + 1, 20, 20);
    const QColor accent = VeskColors::amber();
    QColor muted = VeskColors::text3();
    QColor border(int(muted.red() + (accent.red() - muted.red()) * v), int(muted.green() + (accent.green() - muted.green()) * v),
                  int(muted.blue() + (accent.blue() - muted.blue()) * v));
    p.setPen(QPen(border, 2));
    QColor fill = accent;
    fill.setAlphaF(v);
    p.setBrush(v > 0 ? QBrush(fill) : Qt::NoBrush);
    p.drawEllipse(circle);
    if (v > 0) {
        const double s = 14 * (0.3 + 0.7 * v);
        const QPointF c = circle.center();
        paintStrokeIcon(p, QRectF(c.x() - s / 2, c.y() - s / 2, s, s), icons::check(), VeskColors::onAmber(), 2);
    }
    p.restore();
}

namespace icons {
const QStringList& forward() {
    static const QStringList l{"M14 5l7 7-7 7", "M21 12H9a6 6 0 0 0-6 6v1"};
    return l;
}
}  // namespace icons

}  // namespace zenfa::kit
