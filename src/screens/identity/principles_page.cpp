#include "screens/identity/principles_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "screens/onboarding/onboarding_parts.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QWidget* principle(const QStringList& icon, const QString& title, const QString& body, QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 0, 0, 26);
    row->setSpacing(16);
    row->addWidget(new kit::StrokeIcon(icon, 20, ColourRole(VeskColors::amber), kit::style::kIconStroke, false, block),
                   0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(new kit::KitText(title, kit::serifFont(16), ColourRole(VeskColors::text), 3));
    column->addWidget(new kit::KitText(body, kit::sansFont(13), ColourRole(VeskColors::text2), 20, 1.55));
    row->addLayout(column, 1);
    return block;
}

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        kit::paintHairline(p, rect(), Qt::TopEdge, kit::withOpacity(VeskColors::text3(), 0.2));
    }
};

}  // namespace

WhyZenfaScreen::WhyZenfaScreen(std::function<void()> close, QWidget* parent) : IdentityPage(std::move(close), parent) {
    setObjectName("whyZenfa");
    QVBoxLayout* body = frame(q(l10n().settingsWhyZenfa()), QMargins(24, 8, 24, 40), 720);
    QWidget* inner = this->body();
    body->addWidget(new onboard::MarkedText(q(l10n().whyZenfaZenfaZenFaGreek()), kit::serifFont(22, 400, true),
                                            ColourRole(VeskColors::text), onboard::MarkedText::Emphasis::weight, 1.3));
    body->addSpacing(28);
    const DeskWords desk(l10n());
    body->addWidget(principle({"M6 19a3 3 0 1 0 0-6 3 3 0 0 0 0 6z", "M18 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6z",
                               "M8.5 14.5L15.5 9.5"},
                              q(l10n().whyZenfaRoutedThroughTor()), q(l10n().whyZenfaByDefaultEveryMessage()), inner));
    body->addWidget(principle({"M5 11h14v10H5z", "M8 11V7a4 4 0 0 1 8 0v4"}, q(l10n().whyZenfaEndToEndEncrypted()),
                              q(l10n().whyZenfaMessagesAreSealedWith()), inner));
    body->addWidget(principle({"M7 18h10a4 4 0 0 0 .5-8A6 6 0 0 0 6 9a4.5 4.5 0 0 0 1 9z", "M3 3l18 18"},
                              q(l10n().whyZenfaNoServersHoldingYour()), q(desk.whyZenfaNoAccountNoPhoneShown()), inner));
    body->addWidget(principle({"M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z", "M3 3l18 18"},
                              q(l10n().whyZenfaNothingLeaks()), q(l10n().whyZenfaNoReceiptsTyping()), inner));
    body->addWidget(principle({"M9 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M2 20a7 7 0 0 1 11-5.7", "M15 18l2 2 4-4"},
                              q(l10n().whyZenfaVerifyItIsReally()), q(l10n().whyZenfaCompareASafetyNumber()), inner));
    body->addSpacing(32 - 26);
    body->addWidget(new Divider(inner));
    body->addWidget(new kit::VeskSection(q(l10n().whyZenfaTheHonestPart()), false, inner));
    body->addWidget(new kit::KitText(q(l10n().whyZenfaZenfaIsPreAlpha()), kit::sansFont(13),
                                     ColourRole(VeskColors::text), 10, 1.5));
    body->addStretch(1);
}

}  // namespace zenfa
