// The two-pane home, its divider and its shortcuts.
#include "wide/wide_home.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "widgets/kit/kit_style.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::wide {
namespace {

// The pane's root page: the empty state in the wide layout, nothing in the narrow one.
class WideEmpty : public QWidget {
public:
    WideEmpty(QString title, QString line) : title_(std::move(title)), line_(std::move(line)) {
        QObject::connect(&WideState::instance(), &WideState::wideNowChanged, this, [this] { update(); });
        setAccessibleName(title_);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!WideState::instance().wideNow()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), VeskColors::surface());
        const QPointF c = QRectF(rect()).center();
        kit::paintStrokeIcon(p, QRectF(c.x() - 22, c.y() - 70, 44, 44), kit::icons::twoBubbles(), VeskColors::amberText(), 1.5);
        kit::drawText(p, QRectF(0, c.y() - 14, width(), 28), title_, kit::serifFont(20, 400, true), VeskColors::text(),
                      Qt::AlignCenter);
        kit::drawText(p, QRectF(40, c.y() + 18, width() - 80, 40), line_, kit::sansFont(13), VeskColors::text2(),
                      Qt::AlignHCenter | Qt::AlignTop, 2);
    }

private:
    QString title_, line_;
};

}  // namespace

ListDivider::ListDivider(std::function<double()> width, std::function<double(double)> clamp,
                         std::function<void(double)> onChanged, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), width_(std::move(width)), clamp_(std::move(clamp)), onChanged_(std::move(onChanged)),
      onDone_(std::move(onDone)) {
    setFixedWidth(11);
    setCursor(Qt::SplitHCursor);
    kit::installKitAccessibility();
    setProperty("kitRole", int(QAccessible::Slider));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    bar_.onChange([this] { update(); });
    tone_.onChange([this] { update(); });
}

void ListDivider::restyle() {
    const Millis d = motion::stillOr(Millis{160});
    bar_.animateTo(highlighted() ? 1.0 : 0.0, d, motion::easeOut);
    tone_.animateTo(dragging_ ? 0.9 : highlighted() ? 0.6 : 0.0, d, motion::easeOut);
    setProperty("kitValue", QString::number(std::lround(width_())));
}

void ListDivider::step(int by) {
    onChanged_(width_() + 16 * by);
    onDone_();
    restyle();
}

void ListDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = barWidth();
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withOpacity(VeskColors::amber(), tone_.value()));
    p.drawRoundedRect(QRectF(width() / 2.0 - w / 2, 0, w, height()), 2, 2);
}

void ListDivider::enterEvent(QEnterEvent*) { hovered_ = true; restyle(); }
void ListDivider::leaveEvent(QEvent*) { hovered_ = false; restyle(); }
void ListDivider::focusInEvent(QFocusEvent*) { restyle(); }
void ListDivider::focusOutEvent(QFocusEvent*) { restyle(); }

void ListDivider::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragWidth_ = width_();
    dragX_ = e->globalPosition().x();
    restyle();
}

void ListDivider::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const double dx = e->globalPosition().x() - dragX_;
    dragX_ = e->globalPosition().x();
    dragWidth_ += layoutDirection() == Qt::RightToLeft ? -dx : dx;  // the drag width itself is not clamped
    onChanged_(dragWidth_);
}

void ListDivider::mouseReleaseEvent(QMouseEvent*) {
    if (!dragging_) return;
    dragging_ = false;
    onDone_();
    restyle();
}

void ListDivider::mouseDoubleClickEvent(QMouseEvent*) {
    onChanged_(kDefaultListWidth);
    onDone_();
}

void ListDivider::keyPressEvent(QKeyEvent* e) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (e->key() == Qt::Key_Right) return step(rtl ? -1 : 1);
    if (e->key() == Qt::Key_Left) return step(rtl ? 1 : -1);
    QWidget::keyPressEvent(e);
}

WideHome::WideHome(Spec spec, QWidget* parent) : QWidget(parent), s_(std::move(spec)) {
    setFocusPolicy(Qt::StrongFocus);
    empty_ = new WideEmpty(s_.selectChat, s_.selectChatLine);
    pane_ = std::make_unique<WidePane>(empty_);
    setLivePane(pane_.get());
    WideState::instance().setOnScreen(std::nullopt);
    // Pages of the pane are watched through the pane; any other route the default way.
    setWatchOf([pane = pane_.get()](Route* route) {
        if (route && route->stack() == &pane->nav()) return RouteWatch{pane->host(), &pane->observer(), &pane->stack()};
        return appWatch(route);
    });
    listHolder_ = new QWidget(this);
    auto* column = new QVBoxLayout(listHolder_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (s_.list) column->addWidget(s_.list, 1);
    if (s_.bar) column->addWidget(s_.bar);
    rail_ = kit::makeWideRail(s_.tab, s_.onTab, s_.linkedDevice);
    rail_->setParent(this);
    paneView_ = new motion::PageStackView(pane_->nav(), this);
    divider_ = new ListDivider([this] { return shownListWidth(); }, [this](double w) { return listWidthIn(width(), w); },
                               [this](double w) { setListWidth(w); },
                               [this] { if (s_.saveWidth) s_.saveWidth(listWidth_); }, this);
    divider_->setAccessibleName(s_.listWidthLabel);
    QObject::connect(pane_.get(), &WidePane::depthChanged, this, [this] { relayout(); });

    auto shortcut = [this](const QKeySequence& keys, std::function<void()> fn) {
        auto* sc = new QShortcut(keys, this);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        sc->setAutoRepeat(true);
        QObject::connect(sc, &QShortcut::activated, this, std::move(fn));
        return sc;
    };
    auto* escape = shortcut(QKeySequence(Qt::Key_Escape), [this] { pane_->back(); });
    escape->setEnabled(false);  // only while the pane holds pages, so the key goes on to others
    QObject::connect(pane_.get(), &WidePane::depthChanged, escape, [escape](int depth) { escape->setEnabled(depth > 0); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        if (!pane_->find() && s_.onFind) s_.onFind();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), [this] { if (s_.onAdd) s_.onAdd(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), [this] { if (s_.onSettings) s_.onSettings(); });

    if (s_.loadWidth) {
        try {
            if (auto stored = s_.loadWidth()) listWidth_ = *stored;
        } catch (...) {
            // a stored width that cannot be read leaves the default
        }
    }
    relayout();
}

WideHome::~WideHome() {
    if (livePane() == pane_.get()) {
        setLivePane(nullptr);
        setWatchOf({});
        WideState::instance().setWideNow(false);
    }
    WideState::instance().setOnScreen(std::nullopt);
    delete paneView_;  // before the pane whose stack it watches
    pane_->dispose();
}

void WideHome::setListWidth(double wanted) {
    listWidth_ = listWidthIn(width(), wanted);
    relayout();
}

bool WideHome::listBlocked() const { return !chooser_.wide() && pane_->depth() > 0; }

void WideHome::resizeEvent(QResizeEvent*) { relayout(); }

void WideHome::relayout() {
    const bool wasWide = chooser_.wide();
    const bool wide = chooser_.choose(width());
    if (WideState::instance().wideNow() != wide || wasWide != wide) {
        motion::FrameClock::instance().afterFrame([this, wide, alive = std::weak_ptr<int>(alive_)] {
            if (alive.expired() || chooser_.wide() != wide || livePane() != pane_.get()) return;
            WideState::instance().setWideNow(wide);
        });
    }
    const int H = height();
    if (wide) {
        const int x = int(std::round(shownListWidth()));
        rail_->show();
        if (s_.bar) s_.bar->hide();
        rail_->setGeometry(0, 0, 76, H);
        listHolder_->setGeometry(76, 0, x, H);
        paneView_->setGeometry(76 + x + 1, 0, std::max(0, width() - 76 - x - 1), H);
        divider_->show();
        divider_->setGeometry(76 + x - 5, 0, 11, H);
        divider_->raise();
        listHolder_->setEnabled(true);
        paneView_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    } else {
        rail_->hide();
        divider_->hide();
        if (s_.bar) s_.bar->show();
        listHolder_->setGeometry(0, 0, width(), H);
        paneView_->setGeometry(0, 0, width(), H);
        paneView_->raise();
        const bool holds = pane_->depth() > 0;
        listHolder_->setEnabled(!holds);  // cannot be tapped or focused under the pane
        paneView_->setAttribute(Qt::WA_TransparentForMouseEvents, !holds);
    }
    update();
}

void WideHome::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
    if (chooser_.wide()) {
        const double x = 76 + std::round(shownListWidth());
        p.fillRect(QRectF(x, 0, 1, height()), VeskColors::line());
    }
}

}  // namespace zenfa::wide
