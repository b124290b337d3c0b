#include "screens/identity/vouchers_sheet.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

std::string vouchTimeText(std::int64_t atMs, std::int64_t nowMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(atMs);
    const std::int64_t days = (nowMs - atMs) / 86'400'000;
    if (days < 1) return hourMinute(at);
    if (days > 6) return dayMonth(at);
    return weekdayShort(at);
}

VouchersSheet::VouchersSheet(RowList vouches, std::int64_t nowMs, QWidget* parent)
    : QWidget(parent), vouches_(std::move(vouches)) {
    setObjectName("vouchersSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(0);
    column->addWidget(new kit::SheetHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    const QString title = QString::fromStdString(vouches_.size() == 1 ? l10n().vouchersVouchedBy(1)
                                                                       : l10n().vouchersVouchedBy(std::int64_t(vouches_.size())));
    auto* head = new kit::KitText(title, kit::serifFont(20), ColourRole(VeskColors::text), 2);
    head->setObjectName("vouchersTitle");
    column->addWidget(head);
    column->addSpacing(12);
    int index = 0;
    for (const RowMap& v : vouches_) {
        const std::string id = rowTextOr(v, "voucher_id");
        const auto nick = rowText(v, "nickname");
        const auto note = rowText(v, "note");
        auto* row = new QWidget(this);
        row->setObjectName(QString("vouch-%1").arg(index++));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 8, 0, 8);
        h->setSpacing(12);
        h->addWidget(new kit::ZenfaAvatar(QString::fromStdString(id), 38, rowIntOr(v, "avatar"), true, row), 0,
                     Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(2);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        nameRow->addWidget(new kit::KitText(QString::fromStdString(nick && !nick->empty() ? *nick : id),
                                            kit::sansFont(14, 500), ColourRole(VeskColors::text), 1));
        if (rowIntOr(v, "verified") == 1) {
            auto* check = new kit::StrokeIcon(kit::icons::check(), 14, ColourRole(VeskColors::green), 2.2, false, row);
            check->setObjectName("vouchVerified");
            nameRow->addWidget(check);
        }
        nameRow->addStretch(1);
        lines->addLayout(nameRow);
        if (note && !note->empty()) {
            auto* noteText = new kit::KitText(QString::fromStdString(*note), kit::serifFont(13, 400, true),
                                              ColourRole(VeskColors::text2), 4);
            noteText->setObjectName("vouchNote");
            lines->addWidget(noteText);
        }
        h->addLayout(lines, 1);
        auto* when = new kit::KitText(QString::fromStdString(vouchTimeText(rowInt(v, "created_at"), nowMs)),
                                      kit::monoFont(10, 500), ColourRole(VeskColors::text3), 1);
        when->setObjectName("vouchWhen");
        h->addWidget(when, 0, Qt::AlignTop);
        column->addWidget(row);
    }
}

void VouchersSheet::paintEvent(QPaintEvent*) {}

QCoro::Task<bool> showVouchersSheet(QWidget* context, std::string peer, VouchesOf vouches) {
    QPointer<QWidget> from(context);
    RowList list;
    if (vouches) list = co_await vouches(peer);
    else list = co_await currentSession()->vouchesFor(peer);
    if (!from || list.empty()) co_return false;
    const std::int64_t now = Clock::current().nowMs();
    kit::showVeskSheet(from, [list = std::move(list), now](kit::VeskSheet&) -> QWidget* { return new VouchersSheet(list, now); });
    co_return true;
}

}  // namespace zenfa
