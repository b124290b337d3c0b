// The app sheet, its ceiling and the sheet pull.
#include "widgets/kit/sheet.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <QCoroSignal>

#include "widgets/kit/kit_style.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

double sheetCeiling(double H, double K, double T) { return std::min(0.9 * H, H - K - T - 12); }

double sheetWidth(double W) { return desktopBuild() ? std::min(W, 560.0) : W; }

bool SheetPull::canPull() const { return t_.rise().has_value() && t_.pullHeight() > 0; }

double SheetPull::take(double d) {
    const auto rise = t_.rise();
    const double h = t_.pullHeight();
    if (!rise || h <= 0) return d;
    if (d == 0) return 0;
    const double r = *rise;
    if (d < 0 && (!pulling_ || r >= 1)) return d;
    if (!pulling_) {
        pulling_ = true;
        t_.beginDrag();
    }
    const double rNew = std::clamp(r - d / h, 0.0, 1.0);
    t_.setRise(rNew);
    return d - (r - rNew) * h;
}

bool SheetPull::release(double v) {
    if (!pulling_) return false;
    pulling_ = false;
    const auto rise = t_.rise();
    const double h = t_.pullHeight();
    if (!rise || h <= 0) return true;
    const double r = *rise;
    if (r >= 1) {
        t_.endDrag(v, false);
        return false;
    }
    bool closing;
    if (v > 700) {
        closing = true;
        if (r > 0) t_.flingRise(-v / h);
    } else if (v < 0 || r >= 0.5) {
        closing = false;
        t_.openFully();
    } else {
        closing = true;
        if (r > 0) t_.flingRise(-1);
    }
    t_.endDrag(v, closing);
    if (closing) t_.closeByPull();
    return true;
}

double SheetPull::dragMove(double d, double offset, double minOffset) {
    if (d == 0 || !canPull()) return d;
    if (d < 0) {
        const double u = take(d);
        return u < 0 ? u : 0;
    }
    const double a = std::min(d, std::max(offset - minOffset, 0.0));
    if (d > a) take(d - a);
    // Content moving down means scrolling back towards its top.
    return a;
}

VeskSheet::VeskSheet(QWidget* window, Options options) : QWidget(window), o_(options) {
    setObjectName("vesk-sheet");
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    focusBefore_ = QApplication::focusWidget();
    panel_ = new QWidget(this);
    panel_->setObjectName("sheet-panel");
    panel_->installEventFilter(this);
    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // focus goes to the controls, not the area
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the wheel and drags still scroll
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet("background: transparent;");
    rise_.onChange([this] { relayout(); });
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
    setFocus();
    if (o_.shutOnLock) undoLock_ = o_.shutOnLock->closeOnLock([this] { dismiss(); });
}

VeskSheet::~VeskSheet() {
    if (undoLock_) undoLock_();
    // A sheet destroyed before it answered (its window closed under it) still
    // answers "none", so that nothing waits on it for ever.
    if (!answered_) {
        answered_ = true;
        Answer answer = std::move(answer_);
        emit answered(QVariant(), false);
        if (answer) answer(std::nullopt);
    }
}

void VeskSheet::setContent(QWidget* content) {
    content_ = content;
    if (o_.scroll) {
        content->setParent(panel_);
        scroll_->hide();
    } else {
        scroll_->setWidget(content);
    }
    relayout();
    rise_.animateTo(1.0, motion::stillOr(Millis{260}), motion::easeOutCubic);
}

QRectF VeskSheet::panelRect() const {
    const double W = width(), H = height();
    const double pw = sheetWidth(W);
    double natural = 0;
    if (content_) {
        natural = std::max(content_->hasHeightForWidth() ? content_->heightForWidth(int(pw)) : content_->sizeHint().height(),
                           content_->minimumSizeHint().height());
    }
    const double limit = o_.scroll ? H - o_.topInset : sheetCeiling(H, o_.keyboard, o_.topInset);
    const double ph = std::min(natural, limit) + o_.keyboard;
    const double y = H - ph * rise_.value();
    return {(W - pw) / 2, y, pw, ph};
}

void VeskSheet::relayout() {
    if (!parentWidget()) return;
    const QRectF r = panelRect();
    panel_->setGeometry(r.toAlignedRect());
    const QRect inner(0, 0, panel_->width(), int(r.height() - o_.keyboard));
    if (o_.scroll && content_) content_->setGeometry(inner);
    else scroll_->setGeometry(inner);
    update();
}

std::optional<double> VeskSheet::rise() const {
    if (!o_.dismissible || closing_) return std::nullopt;
    return rise_.value();
}

void VeskSheet::setRise(double value) { rise_.jumpTo(value); }

double VeskSheet::pullHeight() const { return panel_ ? panel_->height() : 0; }

void VeskSheet::flingRise(double velocity) {
    // The rest of the motion eases from where the sheet stands.
    const double r = rise_.value();
    const double speed = std::max(std::abs(velocity), 1.0);
    rise_.animateTo(velocity < 0 ? 0.0 : 1.0, motion::stillOr(Millis(std::int64_t(1000 * r / speed))), motion::linear);
}

void VeskSheet::openFully() { rise_.animateTo(1.0, motion::stillOr(Millis{260}), motion::easeOutCubic); }

void VeskSheet::closeByPull() { finish(std::nullopt); }

void VeskSheet::closeWith(const QVariant& value) { finish(value); }

void VeskSheet::dismiss() { finish(std::nullopt); }

void VeskSheet::finish(std::optional<QVariant> value) {
    if (closing_) return;
    closing_ = true;
    result_ = std::move(value);
    auto gone = [this] {
        if (answered_) return;
        answered_ = true;
        hide();
        if (focusBefore_) focusBefore_->setFocus();
        Answer answer = std::move(answer_);
        auto result = result_;
        emit this->gone();
        emit this->answered(result.value_or(QVariant()), result.has_value());
        deleteLater();
        if (answer) answer(result);
    };
    if (motion::motionStill() || rise_.value() <= 0) {
        rise_.jumpTo(0.0);
        gone();
        return;
    }
    if (!rise_.running() || !rise_.reversing()) rise_.animateTo(0.0, Millis{200}, motion::easeInCubic);
    rise_.onDone(gone);
}

void VeskSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacity(VeskColors::ink(), 0.62 * std::clamp(rise_.value(), 0.0, 1.0)));
    const QRectF r = panelRect();
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0, 0, 0, 20), 20, 20);
    p.setClipRect(r);
    p.fillPath(path, VeskColors::surface2());
}

void VeskSheet::mousePressEvent(QMouseEvent* e) {
    if (!panelRect().contains(e->position())) {
        if (o_.dismissible) dismiss();  // a barrier tap
        return;
    }
}

bool VeskSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    if (watched == panel_) {
        // Dragging the panel itself pulls the sheet.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            dragY_ = m->globalPosition().y();
            lastDragY_ = *dragY_;
            lastDragMs_ = Clock::current().steadyMs();
            dragVelocity_ = 0;
            return true;
        }
        if (event->type() == QEvent::MouseMove && dragY_) {
            auto* m = static_cast<QMouseEvent*>(event);
            const double y = m->globalPosition().y();
            const std::int64_t now = Clock::current().steadyMs();
            if (now > lastDragMs_) dragVelocity_ = (y - lastDragY_) * 1000.0 / double(now - lastDragMs_);
            pull_.take(y - lastDragY_);
            lastDragY_ = y;
            lastDragMs_ = now;
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragY_) {
            dragY_.reset();
            pull_.release(dragVelocity_);
            return true;
        }
    }
    return false;
}

void VeskSheet::mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }
void VeskSheet::mouseReleaseEvent(QMouseEvent* e) { QWidget::mouseReleaseEvent(e); }

bool VeskSheet::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            chain << w;
    if (chain.isEmpty()) return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    const int to = at < 0 ? (next ? 0 : chain.size() - 1) : (at + (next ? 1 : -1) + chain.size()) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void VeskSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && o_.dismissible) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(e);
}

VeskSheet* showVeskSheet(QWidget* from, const std::function<QWidget*(VeskSheet&)>& build, VeskSheet::Options options) {
    QWidget* window = from->window();
    auto* sheet = new VeskSheet(window, options);
    sheet->setContent(build(*sheet));
    return sheet;
}

QCoro::Task<std::optional<QVariant>> sheetAnswer(VeskSheet* sheet) {
    if (!sheet) co_return std::nullopt;
    // The answer is resumed through the event loop; the relay outlives the sheet for it.
    std::unique_ptr<SheetRelay> relay = std::make_unique<SheetRelay>();
    QObject::connect(sheet, &VeskSheet::answered, relay.get(), &SheetRelay::answered, Qt::DirectConnection);
    const auto [value, hasValue] = co_await qCoro(relay.get(), &SheetRelay::answered);
    if (!hasValue) co_return std::nullopt;
    co_return value;
}

SheetHandle::SheetHandle(QWidget* parent) : QWidget(parent) {
    setFixedHeight(10 + 4 + 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SheetHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::line2());
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 10, 36, 4), 2, 2);
}

}  // namespace zenfa::kit
