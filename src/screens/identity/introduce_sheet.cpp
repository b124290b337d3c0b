#include "screens/identity/introduce_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/lock/within.h"
#include "core/runtime/clock.h"
#include "core/store/key_store.h"
#include "l10n/l10n.h"
#include "screens/identity/page_frame.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/sheet.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

std::string introduceOutcome(bool toFirst, bool toSecond, const std::string& first, const std::string& second) {
    if (toFirst && toSecond) return l10n().introduceIntroduced(first, second);
    if (toFirst) return l10n().introduceGotItButCould(first, second);
    if (toSecond) return l10n().introduceGotItButCould(second, first);
    return std::string(l10n().introduceCouldNotReachEither());
}

IntroduceSheet::IntroduceSheet(std::string id, std::string name, Source source, std::function<void(std::string)> close,
                               QWidget* parent)
    : QWidget(parent), id_(std::move(id)), name_(std::move(name)), source_(std::move(source)), close_(std::move(close)) {
    setObjectName("introduceSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 14);
    column->setSpacing(0);
    column->addWidget(new kit::SheetHandle(this), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(new kit::KitText(q(l10n().introduceIntroduceTo(name_)), kit::serifFont(20),
                                       ColourRole(VeskColors::text), 2));
    column->addSpacing(6);
    column->addWidget(new kit::KitText(q(l10n().introduceBothOfThemGet()), kit::sansFont(12),
                                       ColourRole(VeskColors::text2), 3, 1.45));
    column->addSpacing(12);
    list_ = new QWidget(this);
    new QVBoxLayout(list_);
    list_->layout()->setContentsMargins(0, 0, 0, 0);
    list_->layout()->setSpacing(8);
    column->addWidget(list_);
    column->addSpacing(12);
    note_ = new kit::HandleField(q(l10n().introduceANoteLikeMy()), QString(), kNoteMax, 1, this);
    note_->setObjectName("introduceNote");
    note_->setOnChanged([this](const QString&) { rebuild(); });
    column->addWidget(note_);
    column->addSpacing(10);
    warning_ = new QWidget(this);
    new QVBoxLayout(warning_);
    warning_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(warning_);
    column->addSpacing(10);
    go_ = new kit::VeskPrimaryButton(q(l10n().introduceIntroduce()), {}, this);
    go_->setObjectName("introduceGo");
    go_->setMinimumHeight(48);
    column->addWidget(go_);
    column->addSpacing(10);
    caption_ = new kit::KitText(QString(), kit::monoFont(10, 500), ColourRole(VeskColors::text), 2, 0, Qt::AlignHCenter);
    caption_->setObjectName("introduceCaption");
    caption_->setMinimumHeight(14);
    column->addWidget(caption_);
    if (source_.store) {
        auto store = source_.store();
        if (store) budget_ = IntroBudget::load(*store, source_.budgetKey);
    }
    rebuild();
}

IntroduceSheet::~IntroduceSheet() { *alive_ = false; }

std::vector<std::string> IntroduceSheet::pickable() const {
    std::vector<std::string> out;
    if (!source_.contacts) return out;
    for (const auto& c : source_.contacts())
        if (c.id != id_ && !c.blocked) out.push_back(c.id);
    return out;
}

std::string IntroduceSheet::nameOf(const std::string& id) const {
    if (source_.contacts)
        for (const auto& c : source_.contacts())
            if (c.id == id && c.nickname && !c.nickname->empty()) return *c.nickname;
    return id;
}

void IntroduceSheet::pick(const std::string& id) {
    kit::haptic(kit::Haptic::selectionClick);
    if (picked_ == id) picked_.reset();
    else picked_ = id;
    rebuild();
}

void IntroduceSheet::setNote(const QString& note) { note_->setText(note); }

bool IntroduceSheet::canSend() const {
    return picked_ && !sending_ && budget_ && budget_->leftAt(Clock::current().nowMs()) >= 1;
}

QString IntroduceSheet::caption() const { return caption_->text(); }

void IntroduceSheet::rebuild() {
    clearLayout(list_->layout());
    const auto others = pickable();
    if (others.empty()) {
        list_->layout()->addWidget(new kit::KitText(q(l10n().introduceNoOneElseTo()), kit::sansFont(13),
                                                    ColourRole(VeskColors::text2), 3, 1.45));
    }
    for (const auto& other : others) {
        kit::ChoiceCard::Spec spec;
        spec.title = QString::fromStdString(nameOf(other));
        spec.body = QString::fromStdString(other);
        spec.selected = picked_ == other;
        spec.action = [this, other] { pick(other); };
        auto* row = new kit::ChoiceCard(spec, list_);
        row->setObjectName(QString::fromStdString("pick-" + other));
        list_->layout()->addWidget(row);
    }
    clearLayout(warning_->layout());
    if (picked_) {
        kit::NoticeBanner::Spec spec;
        spec.glyph = kit::NoticeGlyph::link;
        spec.text = q(l10n().vouchTextThisSharesSAddress(name_, nameOf(*picked_)));
        spec.tone = VeskColors::amber;
        auto* banner = new kit::NoticeBanner(spec, warning_);
        banner->setObjectName("introduceWarning");
        warning_->layout()->addWidget(banner);
    }
    go_->setBusy(sending_);
    go_->setAction(canSend() ? kit::PressScale::Action([this] { runDetached(send()); }) : kit::PressScale::Action{});
    const std::int64_t now = Clock::current().nowMs();
    QString text;
    if (budget_) {
        if (auto refill = budget_->refillAt(now))
            text = q(l10n().introduceNoIntroductionsLeftNext(refillPhrase(*refill - now)));
        else
            text = q(l10n().introduceOfIntroductionsLeftThis(kIntroBudget, budget_->leftAt(now)));
    }
    caption_->setText(text);
}

QCoro::Task<void> IntroduceSheet::send() {
    if (!canSend()) co_return;
    kit::haptic(kit::Haptic::mediumImpact);
    sending_ = true;
    rebuild();
    const std::string second = *picked_;
    const std::string note = note_->text().trimmed().toStdString();
    auto alive = alive_;
    std::pair<bool, bool> reached{false, false};
    if (source_.introduce) reached = co_await source_.introduce(id_, second, note);
    if (!*alive) co_return;
    const std::string outcome = introduceOutcome(reached.first, reached.second, name_, nameOf(second));
    if (reached.first || reached.second) {
        const std::int64_t now = Clock::current().nowMs();
        budget_ = budget_->recordAt(now);
        if (source_.store)
            if (auto store = source_.store()) budget_->save(now, *store, source_.budgetKey);
        if (close_) close_(outcome);
        co_return;
    }
    sending_ = false;
    rebuild();
    showVeskToast(this, QString::fromStdString(outcome));
}

void showIntroduceSheet(QWidget* context, std::string id, std::string name, IntroduceSheet::Source source) {
    QPointer<QWidget> from(context);
    auto sheetRef = std::make_shared<QPointer<kit::VeskSheet>>();
    *sheetRef = kit::showVeskSheet(context, [=](kit::VeskSheet&) -> QWidget* {
        return new IntroduceSheet(id, name, source, [from, sheetRef](std::string outcome) {
            if (*sheetRef) (*sheetRef)->dismiss();
            if (from) showVeskToast(from, QString::fromStdString(outcome));
        });
    });
}

}  // namespace zenfa
