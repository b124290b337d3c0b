#include "screens/root/root_pages.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "l10n/desktop_flag.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

void paintSurface(QWidget* w) {
    QPainter p(w);
    p.fillRect(w->rect(), VeskColors::surface());
}

kit::KitText* textLine(const QString& text, const QFont& font, ColourRole colour, QWidget* parent,
                   Qt::Alignment align = Qt::AlignHCenter) {
    return new kit::KitText(text, font, colour, 6, 0, align, parent);
}

}  // namespace

CentredLinePage::CentredLinePage(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addStretch(1);
    text_ = textLine(text, VeskType::mono(11).font(), VeskColors::text, this);
    layout->addWidget(text_);
    layout->addStretch(1);
}

void CentredLinePage::setLine(const QString& text) { text_->setText(text); }
QString CentredLinePage::line() const { return text_->text(); }
void CentredLinePage::paintEvent(QPaintEvent*) { paintSurface(this); }

NotYetPage::NotYetPage(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(textLine(title, VeskType::serif(22, {.italic = true}).font(), VeskColors::text, this));
    layout->addWidget(textLine(q(l10n().deliveryModeNotYet()), VeskType::mono(11).font(), VeskColors::text3, this));
    layout->addStretch(1);
}

void NotYetPage::paintEvent(QPaintEvent*) { paintSurface(this); }

BootFailedPage::BootFailedPage(const QString& error, BootFailedChoices choices, QWidget* parent)
    : QWidget(parent), error_(error), choices_(std::move(choices)) {
    const auto& t = l10n();
    const bool keys = offersReopen();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(textLine(q(t.bootFailedZenfaCouldNotStart()), VeskType::serif(22).font(), VeskColors::text, this,
                               Qt::AlignLeft));
    layout->addSpacing(10);
    layout->addWidget(textLine(q(keys ? DeskWords(t).bootFailedKeysDidNotAnswerShown() : t.bootFailedThisIsAFault()),
                               VeskType::sans({.size = 13}).font(), VeskColors::text, this, Qt::AlignLeft));
    layout->addSpacing(22);
    auto* detail = textLine(error, VeskType::mono(11).font(), VeskColors::text, this, Qt::AlignLeft);
    detail->setObjectName(QStringLiteral("detail"));
    layout->addWidget(detail);
    layout->addSpacing(14);
    if (keys) {
        auto* reopen = new kit::VeskPrimaryButton(q(t.bootFailedCloseAndReopen()), [this] { choices_.reopen(); }, this);
        reopen->setObjectName(QStringLiteral("reopen"));
        layout->addWidget(reopen, 0, Qt::AlignHCenter);
        layout->addSpacing(6);
        auto* again = new kit::VeskGhostButton(q(t.commonTryAgain()), [this] { retry(); }, true, this);
        again->setObjectName(QStringLiteral("retry"));
        layout->addWidget(again, 0, Qt::AlignHCenter);
    } else {
        auto* again = new kit::VeskPrimaryButton(q(t.commonTryAgain()), [this] { retry(); }, this);
        again->setObjectName(QStringLiteral("retry"));
        layout->addWidget(again, 0, Qt::AlignHCenter);
        layout->addSpacing(28);
        layout->addWidget(textLine(q(t.bootFailedStillStuck()), VeskType::sans({.size = 12.5}).font(), VeskColors::text,
                                   this));
        layout->addSpacing(12);
        auto* restore = new kit::VeskGhostButton(q(t.bootFailedRestoreBackup()), [this] {
            if (choices_.restore) choices_.restore();
        }, false, this);
        restore->setObjectName(QStringLiteral("restore"));
        layout->addWidget(restore);
        layout->addSpacing(4);
        auto* fresh = new kit::VeskGhostButton(q(t.bootFailedStartFresh()), [this] { askStartFresh(); }, true, this);
        fresh->setObjectName(QStringLiteral("startFresh"));
        layout->addWidget(fresh, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
}

void BootFailedPage::askStartFresh() {
    const auto& t = l10n();
    const QPointer<BootFailedPage> self(this);
    kit::ConfirmSheet first{.line = q(DeskWords(t).bootFailedStartFreshLineShown()),
                            .title = q(t.bootFailedStartFreshTitle()),
                            .yes = q(t.bootFailedStartFreshNext()),
                            .keep = q(t.commonCancel())};
    kit::showConfirmSheet(window(), first, [self](bool yes) {
        if (!yes || !self) return;
        const auto& t = l10n();
        kit::ConfirmSheet sure{.line = q(t.bootFailedStartFreshSureLine()),
                               .title = q(DeskWords(t).bootFailedStartFreshSureShown()),
                               .yes = q(t.bootFailedStartFreshYes()),
                               .keep = q(t.commonCancel())};
        kit::showConfirmSheet(self->window(), sure, [self](bool sureYes) {
            if (sureYes && self && self->choices_.startFresh) self->choices_.startFresh();
        });
    });
}

void BootFailedPage::paintEvent(QPaintEvent*) { paintSurface(this); }

BootSplashPage::BootSplashPage(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(textLine(q(l10n().torBootSplashTheNetworkThatKeeps()), VeskType::serif(22, {.italic = true}).font(),
                           VeskColors::text, this));
    text_ = textLine({}, VeskType::mono(11).font(), VeskColors::text2, this);
    layout->addWidget(text_);
    connect_ = new kit::VeskPrimaryButton(q(l10n().torBootSplashConnect()),
                                         [this] { state_.bridges().pickFirstRun(false); }, this);
    layout->addWidget(connect_);
    layout->addStretch(2);
    sync();
}

void BootSplashPage::sync() {
    text_->setText(QString::fromStdString(state_.bootStatus));
    connect_->setVisible(asksFirstRun());
}

QString BootSplashPage::line() const { return text_->text(); }
bool BootSplashPage::asksFirstRun() const { return state_.bridges().firstRunOpen(); }
void BootSplashPage::paintEvent(QPaintEvent*) { paintSurface(this); }

}  // namespace zenfa
