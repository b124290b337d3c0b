#include "screens/identity/handle_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/contacts/handle_repoint.h"
#include "app/lock/within.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QColor freeGreen() { return VeskColors::greenText(); }

}  // namespace

// --- availability and slow lines ---------------------------------------------

HandleAvailability::HandleAvailability(std::function<void()> useSuggestion, std::function<void()> bridges,
                                       QWidget* parent)
    : QWidget(parent), useSuggestion_(std::move(useSuggestion)), bridges_(std::move(bridges)) {
    setObjectName("handleAvailability");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    line_ = new kit::KitText(QString(), kit::sansFont(12.5), ColourRole(VeskColors::text), 3, 1.45);
    line_->setMinimumHeight(16);
    column->addWidget(line_);
    suggestion_ = new kit::VeskGhostButton(QString(), [this] {
        kit::haptic(kit::Haptic::selectionClick);
        if (useSuggestion_) useSuggestion_();
    }, true, this);
    suggestion_->setObjectName("handleSuggestion");
    suggestion_->hide();
    column->addWidget(suggestion_);
    bridgesLink_ = new kit::VeskGhostButton(q(l10n().handleGetABridge()), [this] {
        kit::haptic(kit::Haptic::selectionClick);
        if (bridges_) bridges_();
    }, true, this);
    bridgesLink_->setObjectName("handleBridges");
    bridgesLink_->hide();
    column->addWidget(bridgesLink_);
}

void HandleAvailability::show(const std::string& word, bool slow, const std::optional<std::string>& suggestion) {
    QString text;
    ColourRole colour(VeskColors::amberText);
    if (word == "checking") {
        text = q(slow ? l10n().handleStillReaching() : l10n().handleChecking());
        colour = ColourRole(VeskColors::text);
    } else if (word == "free") {
        text = QString::fromUtf8("✓ ") + q(l10n().handleAvailable());
        colour = ColourRole(freeGreen);
    } else if (word == "taken") {
        text = q(l10n().handleAlreadyTaken());
        colour = ColourRole(VeskColors::roseText);
    } else if (word == "shape") {
        text = q(l10n().handleNameRule());
    } else if (!word.empty()) {
        text = QString::fromStdString(handleRefusalLine(word, ""));
    }
    delete line_;
    line_ = new kit::KitText(text, kit::sansFont(12.5), colour, 3, 1.45);
    line_->setObjectName("handleLine");
    line_->setMinimumHeight(16);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, line_);
    const bool offer = word == "taken" && suggestion.has_value();
    // The chip may be the one being tapped: it goes once its own events end.
    layout()->removeWidget(suggestion_);
    suggestion_->setObjectName(QString());
    suggestion_->hide();
    suggestion_->deleteLater();
    suggestion_ = new kit::VeskGhostButton(offer ? q(l10n().handleSuggestFree(*suggestion)) : QString(), [this] {
        kit::haptic(kit::Haptic::selectionClick);
        if (useSuggestion_) useSuggestion_();
    }, true, this);
    suggestion_->setObjectName("handleSuggestion");
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, suggestion_);
    suggestion_->setVisible(offer);
    bridgesLink_->setVisible(word == "error: no tor" && bool(bridges_));
}

QString HandleAvailability::lineText() const { return line_->text(); }
bool HandleAvailability::offersSuggestion() const { return !suggestion_->isHidden(); }
bool HandleAvailability::offersBridges() const { return !bridgesLink_->isHidden(); }

HandleSlowLine::HandleSlowLine(QWidget* parent) : QWidget(parent) {
    setObjectName("handleSlow");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->addWidget(new kit::KitText(q(l10n().handleStillReaching()),
                                       kit::sansFont(12.5), ColourRole(VeskColors::text2), 3, 1.45));
}

// --- the page ----------------------------------------------------------------

HandleScreen::HandleScreen(Ops ops, std::function<void()> close, QWidget* parent)
    : IdentityPage(std::move(close), parent), ops_(std::move(ops)) {
    setObjectName("handleScreen");
    setFocusPolicy(Qt::StrongFocus);
    if (!ops_.confirm)
        ops_.confirm = [this](QString title, QString line, QString yes) -> QCoro::Task<bool> {
            auto answer = std::make_shared<std::optional<bool>>();
            kit::ConfirmSheet sheet;
            sheet.title = title;
            sheet.line = line;
            sheet.yes = yes;
            kit::showConfirmSheet(this, sheet, [answer](bool yes) { *answer = yes; });
            while (!*answer) co_await sleepFor(Millis(30));
            co_return **answer;
        };
    if (!ops_.askName)
        ops_.askName = [this](QString initial) -> QCoro::Task<std::optional<QString>> {
            auto answer = std::make_shared<std::optional<std::optional<QString>>>();
            kit::InputSheet sheet;
            sheet.title = q(l10n().handleNameInSearch());
            sheet.line = q(l10n().handleNameInSearchLine());
            sheet.hint = q(l10n().handleNameHint());
            sheet.save = q(l10n().handleShowMe());
            sheet.initial = initial;
            sheet.maxLength = 40;
            kit::showInputSheet(this, sheet, [answer](std::optional<QString> text) { *answer = text; });
            while (!*answer) co_await sleepFor(Millis(30));
            co_return **answer;
        };
    shown_ = ops_.myHandle ? ops_.myHandle() : std::nullopt;

    list_ = frame(q(l10n().handlePublicHandle()), QMargins(20, 4, 20, 40), 720);

    field_ = new kit::HandleField(q(l10n().handleHintName()), "@", 20, 1, this);
    field_->setObjectName("handleField");
    bioField_ = new kit::HandleField(q(l10n().handleALineAboutYou()), QString(), 200, 2, this);
    bioField_->setObjectName("handleBio");
    HandleClaimer::Field hooks;
    hooks.text = [this] { return field_->text().toStdString(); };
    hooks.setText = [this](const std::string& t) { field_->setText(QString::fromStdString(t)); };
    claimer_ = new HandleClaimer(std::move(hooks), ops_.claimerOps ? ops_.claimerOps() : HandleClaimer::Ops{}, this);
    connect(claimer_, &HandleClaimer::changed, this, [this] { redraw(); });
    field_->setOnChanged([this](const QString& t) { claimer_->onTyped(t.toStdString()); });
    if (shown_) {
        field_->setText(QString::fromStdString(*shown_));
        if (ops_.checkHandle) {
            auto alive = alive_;
            runDetached([](HandleScreen* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
                co_await self->ops_.checkHandle();
                if (*alive) self->rebuild();
            }(this, alive));
        }
    }
    rebuild();
}

HandleScreen::~HandleScreen() {
    *alive_ = false;
    if (claimer_) claimer_->dispose();
}

HandleScreen::Mode HandleScreen::mode() const {
    if (!shown_) return Mode::claim;
    return ops_.foreign && ops_.foreign() ? Mode::foreign : Mode::claimed;
}

QString HandleScreen::profileLink() const {
    return shown_ ? QString::fromStdString(ops_.webHost + "/@" + *shown_) : QString();
}

void HandleScreen::rebuild() {
    QVBoxLayout* body = list_;
    QWidget* inner = this->body();
    field_->setParent(this);
    bioField_->setParent(this);
    field_->hide();
    bioField_->hide();
    clearLayout(body);
    availability_ = nullptr;
    claimButton_ = nullptr;
    slow_ = nullptr;
    body->setSpacing(0);
    const Mode m = mode();
    if (m == Mode::claim) {
        body->addWidget(new kit::KitText(q(l10n().handleOptionalYourThreeWords()), kit::sansFont(13),
                                         ColourRole(VeskColors::text2), 3, 1.45));
        body->addSpacing(14);
        field_->setParent(inner);
        body->addWidget(field_);
        field_->show();
        body->addSpacing(8);
        const bool decoy = ops_.decoyView && ops_.decoyView();
        availability_ = new HandleAvailability([this] { claimer_->useSuggestion(); },
                                               decoy ? std::function<void()>{} : ops_.openBridges, inner);
        body->addWidget(availability_);
        body->addSpacing(12);
        bioField_->setParent(inner);
        body->addWidget(bioField_);
        bioField_->show();
        body->addSpacing(16);
        body->addWidget(new kit::IconCard(QStringList{"M12 9v4", "M12 17h.01", "M10.3 3.9L2 18a2 2 0 0 0 1.7 3h16.6a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0z"},
                                          q(l10n().handleWhatAHandleDoes()), q(l10n().handleAnyoneWhoKnowsIt()), {},
                                          inner));
        body->addSpacing(16);
        claimButton_ = new kit::VeskPrimaryButton(q(l10n().handleClaimThisHandle()), {}, inner);
        claimButton_->setObjectName("handleClaim");
        body->addWidget(claimButton_);
        slow_ = new HandleSlowLine(inner);
        body->addWidget(slow_);
    } else if (m == Mode::foreign) {
        const DeskWords desk(l10n());
        body->addWidget(new kit::KitText(q(desk.handleIsNotYoursOnShown(*shown_)), kit::serifFont(19),
                                         ColourRole(VeskColors::text), 3));
        body->addSpacing(8);
        body->addWidget(new kit::KitText(q(desk.handleTheRegistryHoldsItShown(*shown_)), kit::sansFont(13),
                                         ColourRole(VeskColors::text2), 10, 1.5));
        body->addSpacing(16);
        auto* forgetButton = new kit::VeskGhostButton(q(desk.handleForgetItOnThisShown()),
                                                      [this] { runDetached(forget()); }, false, inner);
        forgetButton->setObjectName("handleForget");
        body->addWidget(forgetButton);
    } else {
        body->addWidget(new kit::KitText(QString::fromUtf8("\u2066@%1\u2069").arg(QString::fromStdString(*shown_)),
                                         kit::serifFont(20), ColourRole(VeskColors::text), 1));
        body->addSpacing(6);
        body->addWidget(new kit::KitText(q(l10n().handleAnyoneWithThisLink()), kit::sansFont(13),
                                         ColourRole(VeskColors::text2), 4, 1.45));
        body->addSpacing(10);
        auto* link = new kit::IconCard(kit::icons::copy(), profileLink(), QString(), [this] { copyLink(); }, inner);
        link->setObjectName("handleLink");
        body->addWidget(link);
        body->addSpacing(6);
        auto* del = new kit::VeskGhostButton(q(releasing_ ? l10n().handleDeleting() : l10n().handleDeleteThisHandle()),
                                             releasing_ ? kit::PressScale::Action{}
                                                        : kit::PressScale::Action([this] { runDetached(release()); }),
                                             true, inner);
        del->setObjectName("handleDelete");
        body->addWidget(del);
        slow_ = new HandleSlowLine(inner);
        body->addWidget(slow_);
        body->addSpacing(16);
        const bool listed = ops_.listed && ops_.listed();
        kit::RowSpec spec;
        spec.title = q(l10n().handleShowInSearch());
        spec.detail = q(l10n().handleShowInSearchLine());
        spec.toggle = listed;
        spec.pending = listingBusy_;
        if (!listingBusy_) spec.onTap = [this, listed] { runDetached(setListed(!listed)); };
        const std::string name = ops_.listedName ? ops_.listedName() : std::string();
        if (listed && !name.empty()) spec.note = q(l10n().handleShownAs(name));
        auto* listing = new kit::VeskRow(spec, inner);
        listing->setObjectName("handleListing");
        body->addWidget(new kit::VeskGroup({listing}, false, inner));
    }
    body->addStretch(1);
    redraw();
}

void HandleScreen::redraw() {
    const bool busy = claimer_->claiming() || releasing_;
    if (slow_) slow_->setVisible(busy && claimer_->slow());
    if (availability_) availability_->show(claimer_->status(), claimer_->slow(), claimer_->suggestion());
    if (claimButton_) {
        claimButton_->setLabel(q(claimer_->claiming() ? l10n().handleClaiming() : l10n().handleClaimThisHandle()));
        claimButton_->setBusy(claimer_->claiming());
        claimButton_->setAction(claimer_->free() && !claimer_->claiming()
                                    ? kit::PressScale::Action([this] { runDetached(claim()); })
                                    : kit::PressScale::Action{});
    }
}

QCoro::Task<void> HandleScreen::claim() {
    const std::string handle = claimer_->typed();
    QString bio = bioField_->text().trimmed();
    auto alive = alive_;
    auto result = co_await claimer_->claim(bio.toStdString());
    if (!*alive || !result) co_return;
    if (*result == "ok") {
        shown_ = handle;
        showVeskToast(this, q(l10n().handleYouAre(handle)));
        rebuild();
        co_return;
    }
    showVeskToast(this, QString::fromStdString(handleRefusalLine(*result, handle)));
}

QCoro::Task<void> HandleScreen::release() {
    if (!shown_ || releasing_) co_return;
    const std::string handle = *shown_;
    auto alive = alive_;
    const bool yes = co_await ops_.confirm(q(l10n().handleDeleteTitle(handle)), q(l10n().handleDeleteLine()),
                                           q(l10n().handleDeleteYes()));
    if (!*alive || !yes || shown_ != handle) co_return;
    releasing_ = true;
    rebuild();
    std::string word = "error: no registry";
    if (ops_.release) word = co_await ops_.release(handle);
    if (!*alive) co_return;
    releasing_ = false;
    if (word == "ok") {
        shown_.reset();
        field_->setText(QString());
        claimer_->reset();
        showVeskToast(this, q(l10n().handleHandleDeletedThePage()));
    } else {
        showVeskToast(this, QString::fromStdString(handleRefusalLine(word, handle)));
    }
    rebuild();
}

QCoro::Task<void> HandleScreen::forget() {
    auto alive = alive_;
    if (ops_.forget) co_await ops_.forget();
    if (!*alive) co_return;
    shown_.reset();
    field_->setText(QString());
    claimer_->reset();
    rebuild();
}

QCoro::Task<void> HandleScreen::setListed(bool listed) {
    if (listingBusy_ || !shown_) co_return;
    auto alive = alive_;
    std::string name;
    if (listed) {
        QString initial;
        if (ops_.listedName) initial = QString::fromStdString(ops_.listedName());
        const std::optional<QString> asked = co_await ops_.askName(initial);
        if (!*alive || !asked) co_return;
        name = asked->trimmed().left(40).toStdString();
    }
    kit::haptic(kit::Haptic::selectionClick);
    listingBusy_ = true;
    rebuild();
    std::string word = "error: no handle";
    if (ops_.setListing) word = co_await ops_.setListing(listed, name);
    if (!*alive) co_return;
    listingBusy_ = false;
    if (word == "ok") {
        kit::haptic(kit::Haptic::lightImpact);
        showVeskToast(this, listed ? q(l10n().handleSearchOn(*shown_)) : q(l10n().handleSearchOff()));
    } else {
        showVeskToast(this, QString::fromStdString(handleRefusalLine(word, *shown_)));
    }
    rebuild();
}

void HandleScreen::copyLink() {
    if (!shown_) return;
    copySensitive(profileLink());
    ++copies_;
    showVeskToast(this, q(l10n().handleLinkCopied()));
}

}  // namespace zenfa
