#include "widgets/kit/face_swap.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>

#include "widgets/motion/curves.h"

namespace zenfa::kit {
ScaleFadeEffect::ScaleFadeEffect(std::function<double()> opacity, std::function<double()> scale, bool fromTop,
                                 QObject* parent)
    : QGraphicsEffect(parent), opacity_(std::move(opacity)), scale_(std::move(scale)), fromTop_(fromTop) {}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF& rect) const {
    return rect.adjusted(-rect.width() * 0.2, -rect.height() * 0.2, rect.width() * 0.2, rect.height() * 0.2);
}

void ScaleFadeEffect::draw(QPainter* p) {
    QPoint offset;
    const QPixmap shot = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    const double scale = scaleNow();
    const QSizeF size = QSizeF(shot.size()) / shot.devicePixelRatio();
    const QPointF anchor(offset.x() + size.width() / 2, offset.y() + (fromTop_ ? 0 : size.height() / 2));
    p->save();
    p->setOpacity(p->opacity() * std::clamp(opacityNow(), 0.0, 1.0));
    p->translate(anchor);
    p->scale(scale, scale);
    p->translate(-anchor);
    p->drawPixmap(QPointF(offset), shot);
    p->restore();
}


FaceSwap::FaceSwap(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    in_.onChange([this] {
        if (face_ && face_->graphicsEffect()) face_->graphicsEffect()->update();
    });
    in_.onDone([this] {
        if (face_) face_->setGraphicsEffect(nullptr);
    });
    out_.onChange([this] {
        if (old_ && old_->graphicsEffect()) old_->graphicsEffect()->update();
    });
    out_.onDone([this] { settleOld(); });
    height_.onChange([this] { updateGeometry(); });
}

double FaceSwap::opacityAt(double v) { return motion::interval(0, 0.6, motion::easeOut, std::clamp(v, 0.0, 1.0)); }

double FaceSwap::scaleAt(double v) { return 0.94 + 0.06 * motion::houseCurve(std::clamp(v, 0.0, 1.0)); }

void FaceSwap::setFace(QWidget* face) {
    settleOld();
    QWidget* previous = face_;
    const double before = previous && width() > 0 ? heightForWidth(width()) : 0;
    face_ = face;
    face->setParent(this);
    const bool cross = previous && !motion::motionStill();
    if (previous) {
        if (cross) {
            old_ = previous;
            previous->setAttribute(Qt::WA_TransparentForMouseEvents);
            previous->setEnabled(false);
            previous->setGraphicsEffect(new ScaleFadeEffect([this] { return opacityAt(out_.value()); },
                                                            [this] { return scaleAt(out_.value()); }, true, previous));
            out_.run(1, 0, kOut);
        } else {
            previous->hide();
            previous->deleteLater();
        }
    }
    if (cross) {
        face->setGraphicsEffect(new ScaleFadeEffect([this] { return opacityAt(in_.value()); },
                                                    [this] { return scaleAt(in_.value()); }, true, face));
        in_.run(0, 1, kIn);
        fromHeight_ = before;
        height_.run(0, 1, kHeight, motion::easeOutCubic);
    } else {
        in_.jumpTo(1);
        height_.jumpTo(1);
    }
    face->show();
    place();
    updateGeometry();
}

void FaceSwap::settleOld() {
    if (!old_) return;
    QWidget* old = old_;
    old_ = nullptr;
    old->hide();
    old->deleteLater();
}

int FaceSwap::faceHeight(const QWidget* face, int w) const {
    return face->hasHeightForWidth() ? face->heightForWidth(w)
                                     : std::max(face->sizeHint().height(), face->minimumHeight());
}

int FaceSwap::heightForWidth(int w) const {
    if (!face_) return 0;
    const int to = faceHeight(face_, w);
    if (!height_.running()) return to;
    return int(std::lround(fromHeight_ + (to - fromHeight_) * height_.value()));
}

QSize FaceSwap::sizeHint() const {
    if (!face_) return {0, 0};
    const QSize hint = face_->sizeHint();
    return {hint.width(), width() > 0 ? heightForWidth(width()) : hint.height()};
}

void FaceSwap::place() {
    for (QWidget* shown : {face_.data(), old_.data()}) {
        if (!shown) continue;
        shown->setGeometry(0, 0, width(), std::max(1, faceHeight(shown, width())));
    }
}

void FaceSwap::resizeEvent(QResizeEvent*) { place(); }

bool FaceSwap::event(QEvent* e) {
    // A face that changed its own size asks for a new layout.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(e);
}

}  // namespace zenfa::kit
