#include "screens/chat/key_bars.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/contacts/intro_budget.h"
#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {

namespace {

QString keyText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QStringList keyTexts(const std::vector<kit::KitText*>& lines) {
    QStringList out;
    for (const kit::KitText* t : lines) out << t->text();
    return out;
}

const QStringList& keyCheckIcon() {
    static const QStringList icon{"M12 3l7 3v6c0 4.5-3 7.7-7 9-4-1.3-7-4.5-7-9V6z", "M9 12l2 2 4-4"};
    return icon;
}

const QStringList& keyPersonIcon() {
    static const QStringList icon{"M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M4 20a8 8 0 0 1 16 0"};
    return icon;
}

// The title row of the key views: an accent glyph and a semibold line.
kit::KitText* keyTitleRow(QWidget* owner, QVBoxLayout* column, const QStringList& icon, const QString& title) {
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new kit::StrokeIcon(icon, 16, VeskColors::amber, kit::style::kIconStroke, false, owner));
    auto* t = new kit::KitText(title, kit::sansFont(14, 600), VeskColors::text, 2, 0, Qt::AlignLeft, owner);
    head->addWidget(t, 1);
    column->addLayout(head);
    return t;
}

}  // namespace

const QStringList& shieldQuestionIcon() {
    static const QStringList icon{"M12 3l7 3v6c0 4.5-3 7.7-7 9-4-1.3-7-4.5-7-9V6z",
                                  "M10 10a2 2 0 1 1 3 1.7c-.6.4-1 .8-1 1.5", "M12 16h.01"};
    return icon;
}

KeyChangedBanner::KeyChangedBanner(const QString& name, std::function<void()> onVerify,
                                   std::function<void()> onDismiss, QWidget* parent)
    : TintCard(false, parent) {
    setObjectName("key-changed");
    lines_.push_back(keyTitleRow(this, column(), shieldQuestionIcon(), keyText(l10n().chatSecurityCodeChanged())));
    auto* why = new kit::KitText(keyText(l10n().chatMayHaveReinstalledOr(name.toStdString())), kit::sansFont(13),
                                 VeskColors::text2, kit::kAnyLines, 0, Qt::AlignLeft, this);
    lines_.push_back(why);
    column()->addWidget(why);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    using Fill = kit::BarButton::Fill;
    ok_ = new kit::BarButton(keyText(l10n().chatOk()), VeskColors::text, Fill::plain, std::move(onDismiss), false, this);
    verify_ = new kit::BarButton(keyText(l10n().chatVerify()), VeskColors::onAmber, Fill::accent, std::move(onVerify),
                                 true, this);
    row->addWidget(ok_, 2);
    row->addWidget(verify_, 3);
    column()->addLayout(row);
}

QStringList KeyChangedBanner::lines() const { return keyTexts(lines_); }

KeyHeldCard::KeyHeldCard(const QString& name, std::optional<std::int64_t> heal, std::function<void()> onCheck,
                         std::function<void()> onAccept, QWidget* parent)
    : RuledBar(parent) {
    const std::string who = name.toStdString();
    QString title, line, accept;
    if (!heal) {
        title = keyText(l10n().chatSecurityCodeChanged());
        line = keyText(l10n().chatKeyHeldLine(who));
        accept = keyText(l10n().chatAcceptNewKey());
    } else {
        title = keyText(*heal == 1 ? l10n().chatHealRestored(who) : l10n().chatHealNewSession(who));
        line = keyText(l10n().chatHealHeldLine(who));
        accept = keyText(l10n().chatKeepChatting());
    }
    lines_.push_back(keyTitleRow(this, column(), heal ? keyPersonIcon() : shieldQuestionIcon(), title));
    auto* t = new kit::KitText(line, kit::sansFont(13), VeskColors::text2, kit::kAnyLines, 0, Qt::AlignLeft, this);
    lines_.push_back(t);
    column()->addWidget(t);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    using Fill = kit::BarButton::Fill;
    check_ = new kit::BarButton(keyText(l10n().chatCheckTheNumber()), VeskColors::text, Fill::plain, std::move(onCheck),
                                false, this);
    accept_ = new kit::BarButton(accept, VeskColors::onAmber, Fill::accent, std::move(onAccept), true, this);
    row->addWidget(check_, 1);
    row->addWidget(accept_, 1);
    column()->addLayout(row);
}

QStringList KeyHeldCard::lines() const { return keyTexts(lines_); }

AckLostLine::AckLostLine(std::function<void()> onRetry, QWidget* parent) : TintCard(true, parent) {
    setObjectName("ack-lost");
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    line_ = new kit::KitText(keyText(l10n().chatTheyMayNotKnow()), kit::sansFont(13), VeskColors::text2, 2, 0,
                             Qt::AlignLeft, this);
    row->addWidget(line_, 1, Qt::AlignVCenter);
    retry_ = new kit::BarButton(keyText(l10n().commonTryAgain()), VeskColors::onAmber, kit::BarButton::Fill::accent,
                                std::move(onRetry), true, this);
    retry_->setMinimumHeight(36);
    row->addWidget(retry_);
    column()->addLayout(row);
}

QString AckLostLine::line() const { return line_->text(); }

IntroBanner::IntroBanner(const std::vector<std::string>& vouches, bool voucherVerified, QWidget* parent)
    : TintCard(false, parent), verified_(voucherVerified) {
    setObjectName("intro");
    lines_.push_back(keyTitleRow(this, column(), voucherVerified ? keyCheckIcon() : keyPersonIcon(),
                                 keyText(introducedByLine(vouches))));
    auto* t = new kit::KitText(keyText(l10n().chatIntroducedYouSayHello(vouchNames(vouches))), kit::sansFont(13),
                               VeskColors::text2, kit::kAnyLines, 0, Qt::AlignLeft, this);
    lines_.push_back(t);
    column()->addWidget(t);
}

QStringList IntroBanner::lines() const { return keyTexts(lines_); }

}  // namespace zenfa
