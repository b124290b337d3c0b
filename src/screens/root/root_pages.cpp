#include "screens/root/root_pages.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/state/app_state.h"
#include "app/state/app_state_bridges.h"
#include "l10n/desktop_flag.h"
#include "l10n/l10n.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_text.h"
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

BootFailedPage::BootFailedPage(const QString& error, bool keyStoreStuck, std::function<void()> retry, QWidget* parent)
    : QWidget(parent), error_(error), reopen_(keyStoreStuck), retry_(std::move(retry)) {
    const auto& t = l10n();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(textLine(q(t.bootFailedZenfaCouldNotStart()), VeskType::serif(26).font(), VeskColors::text, this,
                           Qt::AlignLeft));
    layout->addWidget(textLine(q(t.bootFailedThisIsAFault()), VeskType::sans({.size = 13}).font(), VeskColors::text2,
                           this, Qt::AlignLeft));
    layout->addWidget(textLine(error, VeskType::mono(11).font(), VeskColors::text3, this, Qt::AlignLeft));
    if (reopen_)
        layout->addWidget(textLine(q(desktopFlag() ? t.bootFailedKeysDidNotAnswerDesk() : t.bootFailedKeysDidNotAnswer()),
                               VeskType::sans({.size = 13}).font(), VeskColors::text2, this, Qt::AlignLeft));
    layout->addSpacing(8);
    auto* again = new kit::VeskPrimaryButton(q(t.commonTryAgain()), [this] { this->retry(); }, this);
    again->setObjectName(QStringLiteral("retry"));
    layout->addWidget(again);
    layout->addStretch(2);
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
