// Fit column, remembered heights and the theme refresh.
#include "widgets/kit/fit.h"

#include <cmath>

#include <QCoreApplication>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

double fitFadeStop(double height) { return std::max(0.5, 1 - 48 / std::max(height, 1.0)); }

bool moreBelow(double contentHeight, double viewportHeight, double offset) {
    return contentHeight - (offset + viewportHeight) > 1;
}

// The fade and the arrow over the column: the lower edge is painted over with
// the page colour (the look of a mask over a plain page) and the arrow sits
// 2 above the bottom.
class FitOverlay : public QWidget {
public:
    explicit FitOverlay(FitColumn* column) : QWidget(column), column_(column) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("fit-more");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (column_->more()) {
            const double H = height(), s = fitFadeStop(H);
            QLinearGradient g(0, 0, 0, H);
            QColor clear = VeskColors::surface();
            clear.setAlpha(0);
            g.setColorAt(0, clear);
            g.setColorAt(s, clear);
            g.setColorAt(1, VeskColors::surface());
            p.fillRect(rect(), g);
        }
        const double o = column_->arrowOpacity();
        if (o > 0) {
            p.setOpacity(o);
            paintStrokeIcon(p, QRectF(width() / 2.0 - 14, height() - 2 - 28, 28, 28), icons::chevronDown(),
                            VeskColors::amberText(), 1.8);
        }
    }

private:
    FitColumn* column_;
};

FitColumn::FitColumn(QWidget* content, QMargins insets, QWidget* parent) : QWidget(parent) {
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(true);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(insets);
    column->addWidget(content);
    area_->setWidget(holder);
    area_->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    overlay_ = new FitOverlay(this);
    arrow_.onChange([this] { overlay_->update(); });
    // Only its own scroll area's notices count, not those of nested lists.
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { check(); });
    connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { check(); });
    holder->installEventFilter(this);
}

void FitColumn::resizeEvent(QResizeEvent*) {
    area_->setGeometry(rect());
    overlay_->setGeometry(rect());
    overlay_->raise();
    check();
}

bool FitColumn::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::Resize) check();
    return false;
}

void FitColumn::check() {
    const QWidget* holder = area_->widget();
    if (!holder) return;
    const bool more = moreBelow(holder->height(), area_->viewport()->height(), area_->verticalScrollBar()->value());
    if (more == more_) return;
    more_ = more;
    arrow_.animateTo(more ? 1.0 : 0.0, motion::stillOr(Millis{180}));
    overlay_->update();
}

namespace {
QHash<QString, double>& heights() {
    static QHash<QString, double> h;
    return h;
}
}  // namespace

double rememberedHeight(const QString& id) { return heights().value(id, 0.0); }

void rememberHeight(const QString& id, double height) {
    if (height > 24 && std::isfinite(height)) heights()[id] = height;
}

RememberedHeight::RememberedHeight(QString id, QWidget* child, QWidget* parent) : QWidget(parent), id_(std::move(id)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (child) box->addWidget(child);
    setMinimumHeight(int(std::ceil(rememberedHeight(id_))));
}

QSize RememberedHeight::minimumSizeHint() const {
    QSize s = QWidget::minimumSizeHint();
    s.setHeight(std::max(s.height(), int(std::ceil(rememberedHeight(id_)))));
    return s;
}

void RememberedHeight::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    rememberHeight(id_, height());
}

void themeRefresh(QWidget* root) {
    if (!root) return;
    root->update();
    for (QWidget* w : root->findChildren<QWidget*>()) {
        QEvent change(QEvent::PaletteChange);
        QCoreApplication::sendEvent(w, &change);
        w->update();
    }
}

}  // namespace zenfa::kit

namespace zenfa::kit {

FitWidth::FitWidth(double width, QWidget* child, QWidget* parent) : QWidget(parent), width_(width), child_(child) {
    child_->setParent(this);
}

int FitWidth::heightForWidth(int w) const {
    const int inner = int(std::min<double>(w, width_));
    return child_->hasHeightForWidth() ? child_->heightForWidth(inner) : child_->sizeHint().height();
}

QSize FitWidth::sizeHint() const { return QSize(int(width_), heightForWidth(int(width_))); }

void FitWidth::resizeEvent(QResizeEvent*) {
    const int w = int(std::min<double>(width(), width_));
    child_->setGeometry((width() - w) / 2, 0, w, heightForWidth(width()));
}

}  // namespace zenfa::kit
