#include "screens/chat/chat_bars.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QStringList textsOf(const std::vector<kit::KitText*>& lines) {
    QStringList out;
    for (const kit::KitText* t : lines) out << t->text();
    return out;
}

}  // namespace

AcceptRequestBar::AcceptRequestBar(std::optional<QString> names, std::function<void()> onAccept,
                                   std::function<void()> onDecline, std::function<void()> onBlock, QWidget* parent)
    : RuledBar(parent) {
    const QString first = names ? fromView(l10n().chatIntroducedYouAcceptTo(names->toStdString()))
                                : fromView(l10n().chatAcceptToReplyThey());
    auto add = [this](const QString& text, ColourRole color) {
        auto* t = new kit::KitText(text, kit::sansFont(13), color, 3, 0, Qt::AlignHCenter, this);
        lines_.push_back(t);
        column()->addWidget(t);
    };
    add(first, VeskColors::text2);
    if (!names) add(fromView(l10n().requestReceiverMediaLater()), VeskColors::text3);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    using Fill = kit::BarButton::Fill;
    block_ = new kit::BarButton(fromView(l10n().chatBlock()), VeskColors::roseText, Fill::plain, std::move(onBlock),
                                false, this);
    decline_ = new kit::BarButton(fromView(l10n().chatDecline()), VeskColors::text, Fill::plain, std::move(onDecline),
                                  false, this);
    accept_ = new kit::BarButton(fromView(l10n().chatAccept()), VeskColors::onAmber, Fill::accent, std::move(onAccept),
                                 true, this);
    row->addWidget(block_, 4);
    row->addWidget(decline_, 4);
    row->addWidget(accept_, 5);
    column()->addLayout(row);
}

QStringList AcceptRequestBar::lines() const { return textsOf(lines_); }

RequestLockBar::RequestLockBar(std::optional<QString> line, const QStringList& icon, std::optional<QString> button,
                               std::function<void()> onButton, QWidget* parent)
    : RuledBar(parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new kit::StrokeIcon(icon, 18, VeskColors::amber, kit::style::kIconStroke, false, this), 0,
                   Qt::AlignTop);
    line_ = new kit::KitText(line.value_or(fromView(l10n().chatWaitingForThemTo())), kit::sansFont(13),
                             VeskColors::text2, 3, 0, Qt::AlignLeft, this);
    row->addWidget(line_, 1);
    column()->addLayout(row);
    if (button && onButton) {
        button_ = new kit::BarButton(*button, VeskColors::onAmber, kit::BarButton::Fill::accent, std::move(onButton),
                                     true, this);
        column()->addWidget(button_);
    }
}

QString RequestLockBar::line() const { return line_->text(); }

BlockedBar::BlockedBar(std::function<void()> onUnblock, QWidget* parent) : RuledBar(parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(
        new kit::StrokeIcon(kit::icons::blockSign(), 18, VeskColors::text3, kit::style::kIconStroke, false, this));
    line_ = new kit::KitText(fromView(l10n().chatYouBlockedThisContact()), kit::sansFont(13, 400, true),
                             VeskColors::text2, 2, 0, Qt::AlignLeft, this);
    row->addWidget(line_, 1, Qt::AlignVCenter);
    unblock_ = new kit::TextButton(fromView(l10n().commonUnblock()), VeskColors::amberText, std::move(onUnblock), this);
    row->addWidget(unblock_);
    column()->addLayout(row);
}

QString BlockedBar::line() const { return line_->text(); }

RequestBanner::RequestBanner(bool compact, bool mediaWaits, QWidget* parent) : TintCard(compact, parent) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new kit::StrokeIcon(kit::icons::clock(), 16, VeskColors::amber, kit::style::kIconStroke, false, this));
    auto* title = new kit::KitText(fromView(l10n().chatMessageRequest()), kit::sansFont(14, 600), VeskColors::text, 1,
                                   0, Qt::AlignLeft, this);
    lines_.push_back(title);
    head->addWidget(title, 1);
    column()->addLayout(head);
    auto add = [this](const QString& text, int maxLines) {
        auto* t = new kit::KitText(text, kit::sansFont(13), VeskColors::text2, maxLines, 0, Qt::AlignLeft, this);
        lines_.push_back(t);
        column()->addWidget(t);
    };
    add(fromView(l10n().chatTheyNeedToAccept()), compact ? 2 : kit::kAnyLines);
    if (mediaWaits && !compact) add(fromView(l10n().requestSenderMediaLater()), kit::kAnyLines);
}

QStringList RequestBanner::lines() const { return textsOf(lines_); }

}  // namespace zenfa
