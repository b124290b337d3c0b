#include "screens/root/add_contact_sheet.h"

#include <cmath>
#include <numbers>

#include <QApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/state/app_state.h"
#include "app/state/app_state_links.h"
#include "l10n/desktop_flag.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "screens/root/root_pages.h"
#include "screens/root/vesk_app.h"
#include "wide/wide_pane.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const QStringList kQrIcon = {"M3 3h7v7H3z", "M14 3h7v7h-7z", "M3 14h7v7H3z", "M14 14h3v3h-3z", "M18 18h3v3h-3z"};

QString fieldStyle(bool focused) {
    QColor accent = VeskColors::amber();
    accent.setAlphaF(0.7);
    return QString("QPlainTextEdit { background: transparent; color: %1; border: %2px solid %3; border-radius: 12px;"
                   " padding: 8px; }")
        .arg(VeskColors::text().name(QColor::HexArgb), focused ? "1" : "0.5",
             (focused ? accent : VeskColors::line()).name(QColor::HexArgb));
}

}  // namespace

AddContactHooks& addContactHooks() {
    static AddContactHooks hooks;
    return hooks;
}

double AddSheetContent::shakeOffset(double v) {
    return std::sin(v * std::numbers::pi * 6) * 9 * (1 - v);
}

std::optional<std::string> pastedText(const QString& field) {
    const QString text = field.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

AddSheetContent::AddSheetContent(kit::VeskSheet& sheet, QPlainTextEdit* field, QWidget* parent)
    : QWidget(parent), sheet_(sheet), field_(field) {
    const auto& t = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 0, 22, 24);
    layout->setSpacing(10);
    layout->addWidget(new kit::SheetHandle(this));
    layout->addWidget(new kit::KitText(q(t.addSheetAddSomeone()), VeskType::serif(22, {.italic = true}).font(),
                                       VeskColors::text, 2, 0, Qt::AlignLeft, this));
    layout->addWidget(new kit::KitText(q(DeskWords(t).appScanTheirCodeOrShown()),
                                       VeskType::sans({.size = 12.5}).font(), VeskColors::text2, 4, 0, Qt::AlignLeft,
                                       this));
    torLine_ = new kit::KitText({}, VeskType::mono(11).font(), VeskColors::text3, 3, 0, Qt::AlignLeft, this);
    layout->addWidget(torLine_);
    if (!desktopFlag()) {
        scan_ = new kit::VeskPrimaryButton(q(t.appScanTheirCode()), [this] { sheet_.closeWith(QStringLiteral("scan")); },
                                           this);
        scan_->setMinimumHeight(48);
        layout->addWidget(scan_);
    }

    fieldBox_ = new QWidget(this);
    auto* boxLayout = new QVBoxLayout(fieldBox_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    field_->setParent(fieldBox_);
    field_->setFont(VeskType::mono(12).font());
    field_->setLayoutDirection(Qt::LeftToRight);
    field_->setPlaceholderText(q(t.appAZenfaLinkA()));
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    const int lineH = QFontMetrics(field_->font()).lineSpacing();
    field_->setMinimumHeight(lineH + 18);
    field_->setMaximumHeight(lineH * 3 + 18);
    kit::ShiftTapGuard::install(field_);
    boxLayout->addWidget(field_);
    layout->addWidget(fieldBox_);

    addLit_ = new kit::VeskPrimaryButton(q(t.appAddThem()), [this] { add(); }, this);
    addPlain_ = new kit::VeskGhostButton(q(t.appAddThem()), [this] { add(); }, false, this);
    for (QWidget* b : {static_cast<QWidget*>(addLit_), static_cast<QWidget*>(addPlain_)}) {
        b->setMinimumHeight(46);
        layout->addWidget(b);
    }
    layout->addWidget(new kit::HomePin(kQrIcon, q(t.addSheetEveryWayToAdd()), q(t.appShowYourCodeSend()), false,
                                       [this] { sheet_.closeWith(QStringLiteral("mine")); }, this));

    shake_.onChange([this] {
        const int dx = int(std::lround(shakeOffset(shake_.value())));
        fieldBox_->layout()->setContentsMargins(std::max(0, dx), 0, std::max(0, -dx), 0);
    });
    connect(field_, &QPlainTextEdit::textChanged, this, [this] { repaintParts(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { repaintParts(); });
    if (AppState* state = AppState::global()) connect(state, &AppState::changed, this, [this] { repaintParts(); });
    repaintParts();
}

// Focus and text changes come while the parts go; nothing is repainted then.
AddSheetContent::~AddSheetContent() {
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(field_, nullptr, this, nullptr);
}

bool AddSheetContent::addLit() const { return !field_->toPlainText().trimmed().isEmpty(); }
bool AddSheetContent::shaking() const { return shake_.value() < 1.0; }

void AddSheetContent::add() {
    if (addLit()) {
        sheet_.closeWith(QStringLiteral("paste"));
        return;
    }
    field_->setFocus();
    if (motion::motionStill()) return;
    shake_.jumpTo(0.0);
    shake_.animateTo(1.0, kShake);
}

void AddSheetContent::repaintParts() {
    field_->setStyleSheet(fieldStyle(field_->hasFocus()));
    const bool lit = addLit();
    addLit_->setVisible(lit);
    addPlain_->setVisible(!lit);
    const auto& waitLine = addContactHooks().torWaitLine;
    const std::optional<std::string> wait = waitLine ? waitLine() : std::nullopt;
    torLine_->setText(wait ? QString::fromStdString(*wait) : QString());
    torLine_->setVisible(wait.has_value());
}

QCoro::Task<> showAddContact(QWidget* context) {
    const AddContactHooks& hooks = addContactHooks();
    QPointer<QWidget> from(context);
    if (hooks.linkedDevice && hooks.linkedDevice()) {
        showVeskToast(context, q(l10n().linkedAddOnPhone()));
        co_return;
    }
    auto* field = new QPlainTextEdit;
    QPointer<QPlainTextEdit> kept(field);
    kit::VeskSheet* sheet = kit::showVeskSheet(context, [field](kit::VeskSheet& sh) { return new AddSheetContent(sh, field); });
    auto answering = kit::sheetAnswer(sheet);
    const std::optional<QVariant> answer = co_await std::move(answering);
    if (!answer || !from) co_return;
    const QString word = answer->toString();

    std::optional<std::string> text;
    bool scanned = false;
    if (word == "mine") {
        NavStack* root = rootNavigator();
        if (!root) co_return;
        QWidget* page = hooks.myCodePage ? hooks.myCodePage() : nullptr;
        if (!page) page = new NotYetPage(q(l10n().addSheetEveryWayToAdd()));
        wide::deskPush(Route::enclosing(from), *root, std::make_shared<Route>(Route::Kind::page, page));
        co_return;
    }
    if (word == "scan") {
        if (hooks.warmHelloLane) hooks.warmHelloLane();
        if (!hooks.scan) co_return;
        auto scanning = hooks.scan(from);
        text = co_await std::move(scanning);
        scanned = true;
    } else if (kept) {
        text = pastedText(kept->toPlainText());
    }
    if (!text || !from) co_return;

    std::optional<std::string> shown;
    if (hooks.takeLink) {
        auto taking = hooks.takeLink(from, *text, scanned);
        shown = co_await std::move(taking);
    } else {
        auto handling = handleVeskUri(*text, scanned);
        shown = co_await std::move(handling);
        if (shown && shown->empty()) shown.reset();
    }
    if (!shown) co_return;
    if (hooks.refreshContacts) {
        auto refreshing = hooks.refreshContacts();
        co_await std::move(refreshing);
    }
    if (from) showVeskToast(from, QString::fromStdString(*shown));
}

}  // namespace zenfa
