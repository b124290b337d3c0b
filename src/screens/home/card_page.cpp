#include "screens/home/card_page.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/entrance.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

EmptyPicture::EmptyPicture(QStringList glyph, const QString& title, const QString& line, QWidget* parent)
    : QWidget(parent), glyph_(std::move(glyph)) {
    ring_ = new motion::BreathingRing(this);
    title_ = new kit::KitText(title, VeskType::serif(24).font(), VeskColors::text, 2, 0, Qt::AlignHCenter, this);
    line_ = new kit::KitText(line, VeskType::sans({.size = 12.5}).font(), VeskColors::text2, 4, 1.55, Qt::AlignHCenter,
                             this);
    int i = 0;
    for (QWidget* w : {static_cast<QWidget*>(ring_), static_cast<QWidget*>(title_), static_cast<QWidget*>(line_)})
        motion::StaggerIn::apply(w, i++);
}

void EmptyPicture::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int inner = std::min(w - 48, 320);
    const int th = title_->heightForWidth(inner), lh = line_->heightForWidth(inner);
    int y = std::max(24, (height() - (98 + 16 + th + 8 + lh)) / 2);
    ring_->setGeometry((w - 98) / 2, y, 98, 98);
    y += 98 + 16;
    title_->setGeometry((w - inner) / 2, y, inner, th);
    y += th + 8;
    line_->setGeometry((w - inner) / 2, y, inner, lh);
}

void EmptyPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(ring_->geometry()).center();
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amberSoft());
    p.drawEllipse(c, 33, 33);
    kit::paintStrokeIcon(p, QRectF(c.x() - 14, c.y() - 14, 28, 28), glyph_, VeskColors::amber(), 1.8);
}

CardPage makeCardPage(QWidget* page, const QString& title, QWidget* empty) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new kit::PageBar(
        title,
        [page] {
            if (Route* own = Route::enclosing(page); own && own->stack()) own->stack()->pop();
        },
        {}, nullptr, q(l10n().commonBack()));
    column->addWidget(bar);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, bar,
                     [bar](int v) { bar->setScrollOffset(double(v)); });
    column->addWidget(scroll, 1);
    column->addWidget(empty, 1);
    scroll->hide();
    empty->hide();
    return {bar, scroll};
}

}  // namespace zenfa::home
