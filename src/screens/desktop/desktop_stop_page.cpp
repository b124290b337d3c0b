#include "screens/desktop/desktop_stop_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/desktop/lock_parts.h"
#include "widgets/kit/kit_text.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

QString desktopStopText(DesktopStop stop) {
    const auto& t = l10n();
    switch (stop) {
    case DesktopStop::alreadyOpen: return desk::qs(t.desktopAlreadyOpen());
    case DesktopStop::notYours: return desk::qs(t.desktopFolderNotYours());
    case DesktopStop::notPrivate: return desk::qs(t.desktopFolderNotPrivate());
    case DesktopStop::failed: break;
    }
    return desk::qs(t.desktopLockFailed());
}

DesktopStopPage::DesktopStopPage(DesktopStop stop, QWidget* parent) : QWidget(parent), stop_(stop) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(28, 28, 28, 28);
    rows->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    const QString text = desktopStopText(stop);
    const VeskTextStyle style = VeskType::sans({.height = 1.45, .size = 15});
    auto* line = new kit::KitText(text, style.font(), ColourRole(VeskColors::text), 12, 1.45,
                                  Qt::AlignHCenter);
    line->setObjectName("reason");
    line->setMaximumWidth(420);
    line->setAccessibleName(text);
    line->setAccessibleDescription(QStringLiteral("live"));
    middle->addWidget(line, 100);
    middle->addStretch(1);
    rows->addLayout(middle);
    rows->addStretch(1);
}

void DesktopStopPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa
