#include "screens/chat/pins_sheet.h"

#include <memory>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/chat/chat_state.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QLabel* textLabel(const QString& text, const VeskTextStyle& style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(style.font());
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, style.color);
    l->setPalette(pal);
    return l;
}

// One pin: a press on it jumps, the pin button at its end unpins.
class PinCard : public kit::PressScale {
public:
    PinCard(const PinEntry& e, Action jump, Action unpin, QWidget* parent)
        : kit::PressScale(parent) {
        setTap(std::move(jump));
        setLabel(e.preview);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 8, 10);
        auto* column = new QVBoxLayout();
        column->setSpacing(2);
        const QString when = e.at > 0 ? q(dayMonthMaybeYear(QDateTime::fromMSecsSinceEpoch(e.at))) + QStringLiteral(", ") +
                                            q(hourMinute(QDateTime::fromMSecsSinceEpoch(e.at)))
                                      : QString();
        column->addWidget(textLabel(e.from + (when.isEmpty() ? QString() : QStringLiteral(" · ") + when),
                                    VeskType::sans({.color = VeskColors::text2(), .size = 11.5}), this));
        auto* line = textLabel(e.preview, VeskType::sans({.size = 13.5}), this);
        line->setWordWrap(false);
        line->setMinimumWidth(0);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(line);
        row->addLayout(column, 1);
        auto* off = new kit::ChatRoundButton(kit::icons::pin(), false, 32, std::move(unpin), this);
        off->setLabel(q(l10n().chatUnpin()));
        row->addWidget(off);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::surface2());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

class PinsBody : public QWidget {
public:
    PinsBody(kit::VeskSheet& sheet, PinsSheetActions actions)
        : sheet_(&sheet), actions_(std::move(actions)) {
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(20, 4, 20, 16);
        column_->setSpacing(8);
        column_->addWidget(textLabel(q(l10n().pinsPinned()), VeskType::serif(22), this));
        count_ = textLabel({}, VeskType::sans({.color = VeskColors::text2(), .size = 12}), this);
        column_->addWidget(count_);
        cards_ = new QVBoxLayout();
        cards_->setSpacing(8);
        column_->addLayout(cards_);
        reload();
    }

    QCoro::Task<> reloadTask() {
        QPointer<PinsBody> self(this);
        std::vector<PinEntry> pins;
        try {
            auto loading = actions_.load();
            pins = co_await std::move(loading);
        } catch (const std::exception&) {
        }
        if (!self) co_return;
        show(pins);
    }
    void reload() { reloadTask(); }

private:
    void show(const std::vector<PinEntry>& pins) {
        while (QLayoutItem* item = cards_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        count_->setVisible(!pins.empty());
        count_->setText(q(l10n().lockFileOf(whole(static_cast<std::int64_t>(pins.size())), whole(kPinsMax))));
        if (pins.empty()) {
            auto* none = textLabel(q(l10n().pinsNothingPinnedHereYetDesk()),
                                   VeskType::sans({.color = VeskColors::text2(), .size = 13}), this);
            none->setWordWrap(true);
            cards_->addWidget(none);
        }
        for (const PinEntry& e : pins) {
            const std::string uid = e.uid;
            auto jump = [this, uid] {
                auto go = actions_.jump;
                sheet_->dismiss();
                if (go) go(uid);
            };
            auto unpin = [this, uid] { unpinThen(uid); };
            cards_->addWidget(new PinCard(e, jump, unpin, this));
        }
        sheet_->relayout();
    }
    QCoro::Task<> unpinThen(std::string uid) {
        QPointer<PinsBody> self(this);
        auto unpinning = actions_.unpin(std::move(uid));
        co_await std::move(unpinning);
        if (self) reload();
    }

    QPointer<kit::VeskSheet> sheet_;
    PinsSheetActions actions_;
    QVBoxLayout* column_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    QLabel* count_ = nullptr;
};

}  // namespace

kit::VeskSheet* showPinsSheet(QWidget* from, PinsSheetActions actions) {
    if (QWidget* focused = from->window()->focusWidget()) focused->clearFocus();
    kit::VeskSheet::Options o;
    o.scroll = true;
    return kit::showVeskSheet(from, [&](kit::VeskSheet& sheet) { return new PinsBody(sheet, std::move(actions)); }, o);
}

}  // namespace zenfa
