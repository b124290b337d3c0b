#include "widgets/kit/language_row.h"

#include <QPainter>

#include "l10n/app_locale.h"
#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

namespace {

constexpr double kRowHeight = 46;
constexpr double kRadius = 13;

const QStringList& expandMore() {
    static const QStringList paths{"M7 10l5 5l5-5"};
    return paths;
}

}  // namespace

const QStringList& globeIcon() {
    static const QStringList paths{"M12 3a9 9 0 1 0 0 18a9 9 0 1 0 0-18z", "M3.5 9h17M3.5 15h17",
                                   "M12 3c-2.4 2.5-3.6 5.5-3.6 9s1.2 6.5 3.6 9",
                                   "M12 3c2.4 2.5 3.6 5.5 3.6 9s-1.2 6.5-3.6 9"};
    return paths;
}

LanguageRow::LanguageRow(Action tap, QWidget* parent) : PressScale(parent) {
    setScaleFactor(0.97);
    setRingRadius(kRadius);
    setTap(std::move(tap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(kRowHeight));
    follow();
    QObject::connect(&localeRevision(), &LocaleRevision::changed, this, [this](int) { follow(); });
}

void LanguageRow::follow() {
    const std::string own = languageOwnName(currentLanguage());
    name_ = QString::fromStdString(own);
    // The name itself is hidden from assistive tools: the label says it.
    setLabel(QString::fromStdString(l10n().languageButton(own)));
    update();
}

QSize LanguageRow::sizeHint() const { return QSize(300, int(kRowHeight)); }

void LanguageRow::paintContent(QPainter& p) {
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(VeskColors::line(), kHairline));
    p.setBrush(VeskColors::surface());
    p.drawRoundedRect(r, kRadius, kRadius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double pad = 14, globe = 17, gap = 10, expand = 20;
    const double mid = height() / 2.0;
    const double start = rtl ? width() - pad - globe : pad;
    paintStrokeIcon(p, QRectF(start, mid - globe / 2, globe, globe), globeIcon(), VeskColors::amber(), 1.5);
    const double end = rtl ? pad : width() - pad - expand;
    paintStrokeIcon(p, QRectF(end, mid - expand / 2, expand, expand), expandMore(), VeskColors::text2(), 1.6);
    const double textLeft = rtl ? end + expand + gap : start + globe + gap;
    const double textRight = rtl ? start - gap : end - gap;
    drawText(p, QRectF(textLeft, 0, std::max(0.0, textRight - textLeft), height()), name_, sansFont(14, 500),
             VeskColors::text(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), 1);
}

}  // namespace zenfa::kit
