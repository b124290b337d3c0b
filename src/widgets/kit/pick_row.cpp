#include "widgets/kit/pick_row.h"

#include <QPainter>

#include "widgets/kit/avatar.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {
constexpr int kPickPadH = 16, kPickPadV = 10, kPickCheck = 22;
}

PickRow::PickRow(QString peerId, std::optional<QString> nickname, QString seed, std::optional<long long> avatar,
                 bool picked, Action tap, double avatarSize, QWidget* parent)
    : PressScale(parent),
      name_(nickname && !nickname->isEmpty() ? *nickname : peerId),
      mono_(!nickname || nickname->isEmpty()),
      picked_(picked),
      size_(avatarSize) {
    setScaleFactor(0.98);
    setLabel(name_);
    setRole(QAccessible::CheckBox);
    setTap(std::move(tap));
    setSelected(picked);
    face_ = new ZenfaAvatar(seed, avatarSize, avatar, true, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PickRow::setPicked(bool picked) {
    picked_ = picked;
    setSelected(picked);
    update();
}

QSize PickRow::sizeHint() const { return QSize(320, int(size_) + 2 * kPickPadV); }

void PickRow::resizeEvent(QResizeEvent*) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    face_->move(rtl ? width() - kPickPadH - int(size_) : kPickPadH, kPickPadV);
}

void PickRow::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QFont font = mono_ ? VeskType::mono(13, {.letter = 0}).font() : VeskType::sans({.size = 15, .weight = 500}).font();
    const QFontMetricsF m(font);
    const double x = kPickPadH + size_ + 12, w = std::max(20.0, width() - x - kPickPadH - kPickCheck - 12);
    p.setFont(font);
    p.setPen(VeskColors::text());
    p.drawText(QRectF(rtl ? width() - x - w : x, 0, w, height()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               m.elidedText(name_, Qt::ElideRight, w));
    const QRectF box(rtl ? kPickPadH : width() - kPickPadH - kPickCheck, (height() - kPickCheck) / 2.0, kPickCheck,
                     kPickCheck);
    if (picked_) {
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::amber());
        p.drawEllipse(box);
        paintStrokeIcon(p, box.adjusted(4, 4, -4, -4), icons::check(), VeskColors::onAmber(), 2.4);
    } else {
        p.setPen(QPen(VeskColors::line2(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

}  // namespace zenfa::kit
