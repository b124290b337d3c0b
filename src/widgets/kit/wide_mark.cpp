// The wide mark behind a chat row.
#include "widgets/kit/wide_mark.h"

#include <QPainter>
#include <QVBoxLayout>

#include "wide/wide_pane.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

WideMark::WideMark(QString id, QWidget* row, QWidget* parent) : QWidget(parent), id_(std::move(id)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(row);
    shown_.onChange([this] { update(); });
    auto& state = wide::WideState::instance();
    connect(&state, &wide::WideState::wideNowChanged, this, [this] { follow(); });
    connect(&state, &wide::WideState::onScreenChanged, this, [this] { follow(); });
    shown_.jumpTo(lit() ? 1.0 : 0.0);
}

bool WideMark::lit() const {
    if (!wide::livePane()) return false;  // no wide pane: the row is left as it is
    const auto& s = wide::WideState::instance();
    return s.wideNow() && s.onScreen() == id_;
}

void WideMark::follow() {
    shown_.animateTo(lit() ? 1.0 : 0.0, motion::stillOr(Millis{180}), motion::easeOut);
    setAccessibleDescription(lit() ? "selected" : QString());
}

void WideMark::paintEvent(QPaintEvent*) {
    const double o = shown_.value();
    if (o <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(o);
    const QRectF back = QRectF(rect()).adjusted(6, 0, -6, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::surface3());
    p.drawRoundedRect(back, 12, 12);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF bar(rtl ? back.right() - 3 : back.left(), back.top() + 14, 3, std::max(0.0, back.height() - 28));
    p.setBrush(VeskColors::amberText());
    p.drawRoundedRect(bar, 2, 2);
}

}  // namespace zenfa::kit
