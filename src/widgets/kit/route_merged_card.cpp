#include "widgets/kit/route_merged_card.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kMergedSide = 16, kMergedTop = 12, kMergedPad = 16, kMergedTile = 40;

QString mergedText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QStringList& mergedBolt() {
    static const QStringList paths{"M13 2L4 14h7l-1 8l9-12h-7z"};
    return paths;
}

}  // namespace

RouteMergedCard::RouteMergedCard(std::function<void()> onGotIt, std::function<void()> onUsePrivate, QWidget* parent)
    : QWidget(parent) {
    title_ = new KitText(mergedText(l10n().homeMergedTitle()), VeskType::sans({.size = 17, .weight = 600}).font(),
                         VeskColors::text, 3, 0, Qt::AlignLeft, this);
    title_->setAccessibleName(title_->text());
    line_ = new KitText(mergedText(l10n().homeMergedLine()), VeskType::sans({.size = 15}).font(), VeskColors::text, 20, 1.5,
                        Qt::AlignLeft, this);
    close_ = new IconTap(icons::close(), 18, VeskColors::text2, mergedText(l10n().commonClose()), onGotIt, this);
    close_->setObjectName("mergedClose");
    gotIt_ = new CardAction(mergedText(l10n().homeMergedGotIt()), onGotIt, VeskColors::text, VeskColors::surface, false, false,
                            this);
    gotIt_->setObjectName("mergedGotIt");
    usePrivate_ = new CardAction(mergedText(l10n().homeMergedUsePrivate()), onUsePrivate, std::nullopt, VeskColors::text,
                                 false, false, this);
    usePrivate_->setObjectName("mergedUsePrivate");
    setObjectName(formKey());
    grow_.onChange([this] {
        updateGeometry();
        update();
    });
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void RouteMergedCard::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    setObjectName(formKey());
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->setVisible(shown);
    grow_.animateTo(shown ? 1.0 : 0.0, motion::stillOr(Millis{220}), shown ? motion::easeOutCubic : motion::easeInCubic);
}

int RouteMergedCard::fullHeight(int w) const {
    const int inner = std::max(40, w - 2 * kMergedSide - 2 * kMergedPad);
    const int titleW = std::max(20, inner - kMergedTile - 12 - close_->sizeHint().width());
    int h = kMergedTop + kMergedPad + std::max(kMergedTile, title_->heightForWidth(titleW));
    h += 12 + line_->heightForWidth(inner);
    const int pillsW = gotIt_->sizeHint().width() + 10 + usePrivate_->sizeHint().width();
    const int pillH = std::max(gotIt_->sizeHint().height(), usePrivate_->sizeHint().height());
    h += 14 + (pillsW > inner ? 2 * pillH + 10 : pillH);
    return h + kMergedPad;
}

int RouteMergedCard::heightForWidth(int w) const {
    return std::max(0, int(std::ceil(fullHeight(w) * motion::easeOutCubic(grow_.value()))));
}

QSize RouteMergedCard::sizeHint() const { return QSize(360, heightForWidth(std::max(width(), 360))); }

void RouteMergedCard::resizeEvent(QResizeEvent*) { place(); }

void RouteMergedCard::place() {
    const int w = width();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto at = [&](int x, int y, int width, int height) {
        return rtl ? QRect(w - x - width, y, width, height) : QRect(x, y, width, height);
    };
    const int x0 = kMergedSide + kMergedPad, inner = std::max(40, w - 2 * kMergedSide - 2 * kMergedPad);
    const QSize closeS = close_->sizeHint();
    const int titleW = std::max(20, inner - kMergedTile - 12 - closeS.width());
    const int titleH = title_->heightForWidth(titleW);
    const int rowH = std::max(kMergedTile, titleH);
    int y = kMergedTop + kMergedPad;
    title_->setGeometry(at(x0 + kMergedTile + 12, y + (rowH - titleH) / 2, titleW, titleH));
    close_->setGeometry(at(x0 + inner - closeS.width(), y + (rowH - closeS.height()) / 2, closeS.width(), closeS.height()));
    y += rowH + 12;
    const int lineH = line_->heightForWidth(inner);
    line_->setGeometry(at(x0, y, inner, lineH));
    y += lineH + 14;
    const QSize a = gotIt_->sizeHint(), b = usePrivate_->sizeHint();
    gotIt_->setGeometry(at(x0, y, a.width(), a.height()));
    if (a.width() + 10 + b.width() > inner) usePrivate_->setGeometry(at(x0, y + a.height() + 10, b.width(), b.height()));
    else usePrivate_->setGeometry(at(x0 + a.width() + 10, y, b.width(), b.height()));
}

void RouteMergedCard::paintEvent(QPaintEvent*) {
    if (grow_.value() <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(grow_.value());
    const QRectF box = QRectF(kMergedSide, kMergedTop, width() - 2 * kMergedSide, fullHeight(width()) - kMergedTop).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(VeskColors::line(), 1));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(box, 20, 20);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int inner = std::max(40, width() - 2 * kMergedSide - 2 * kMergedPad);
    const int titleW = std::max(20, inner - kMergedTile - 12 - close_->sizeHint().width());
    const int rowH = std::max(kMergedTile, title_->heightForWidth(titleW));
    const double x = rtl ? width() - kMergedSide - kMergedPad - kMergedTile : kMergedSide + kMergedPad;
    const QRectF tile(x, kMergedTop + kMergedPad + (rowH - kMergedTile) / 2.0, kMergedTile, kMergedTile);
    QColor soft = VeskColors::amber();
    soft.setAlphaF(0.16f);
    p.setPen(Qt::NoPen);
    p.setBrush(soft);
    p.drawRoundedRect(tile, 12, 12);
    paintStrokeIcon(p, QRectF(tile.center().x() - 11, tile.center().y() - 11, 22, 22), mergedBolt(), VeskColors::amberText(),
                    1.8);
}

}  // namespace zenfa::kit
