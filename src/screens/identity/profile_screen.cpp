#include "screens/identity/profile_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/onboarding/onboarding_parts.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

const QStringList kGearIcon{"M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z",
                            "M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 "
                            "1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 "
                            "0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 "
                            "1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 "
                            "1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1."
                            "1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"};
const QStringList kQrIcon{"M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h2v2h-2z", "M18 18h2v2h-2z"};
const QStringList kAddPersonIcon{"M9 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M2 20a7 7 0 0 1 14 0", "M19 8v6", "M16 11h6"};

}  // namespace

double faceGrowth(double intro) { return motion::easeOutBack(std::clamp(intro / 0.7, 0.0, 1.0)); }

namespace {

// The face in its ring with the edit mark: a tap changes it.
class FaceButton : public kit::PressScale {
public:
    // `grow` is the size it is drawn at now (it grows in with the entrance).
    FaceButton(const QString& seed, std::optional<long long> avatar, Action tap, std::function<double()> grow,
               QWidget* parent)
        : PressScale(parent), grow_(std::move(grow)) {
        setScaleFactor(kit::style::kSmallPress);
        setLabel(q(l10n().photoYourPhoto()));
        setTap(std::move(tap));
        setFixedSize(150, 132);
        auto* face = new kit::ZenfaAvatar(seed, 96, avatar, true, this);
        face->setGeometry((150 - 96) / 2, (132 - 96) / 2, 96, 96);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->setGraphicsEffect(new kit::ScaleFadeEffect({}, grow_, false, face));
    }
    double grown() const { return grow_(); }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(width() / 2.0, height() / 2.0);
        p.translate(c);
        p.scale(grown(), grown());
        p.translate(-c);
        QRadialGradient glow(c, 66);
        glow.setColorAt(0, kit::withOpacity(VeskColors::amber(), 0.16));
        glow.setColorAt(1, kit::withOpacity(VeskColors::amber(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 66, 66);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kit::withOpacity(VeskColors::amber(), 0.35), 1));
        p.drawEllipse(c, 52, 52);
        const QRectF mark(width() - 26 - 24, height() - 14 - 24, 24, 24);
        p.setPen(QPen(VeskColors::ink(), 2.5));
        p.setBrush(VeskColors::amber());
        p.drawEllipse(mark);
        kit::paintStrokeIcon(p, mark.adjusted(5.5, 5.5, -5.5, -5.5), QStringList{"M4 20l4-1L19 8l-3-3L5 16z"},
                             VeskColors::onAmber(), 2.0);
    }

private:
    std::function<double()> grow_;
};

// A row holding a copyable text, with the copied mark at its end.
class CopyRow : public kit::PressScale {
public:
    CopyRow(const QString& text, QFont font, int lines, int copies, Action tap, QWidget* parent)
        : PressScale(parent), text_(text), font_(std::move(font)), lines_(lines) {
        setScaleFactor(1.0);
        setLabel(text);
        setTap(std::move(tap));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(lines == 1 ? 48 : 58);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 14, 0);
        row->addStretch(1);
        auto* mark = new kit::CopiedMark(14, std::nullopt, std::nullopt, this);
        mark->setCount(copies);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }

protected:
    void paintContent(QPainter& p) override {
        kit::drawText(p, QRectF(16, 0, width() - 16 - 40, height()), text_, font_, VeskColors::amberText(),
                      Qt::AlignLeft | Qt::AlignVCenter, lines_);
    }

private:
    QString text_;
    QFont font_;
    int lines_;
};

}  // namespace

ProfileScreen::ProfileScreen(Sources sources, QWidget* parent)
    : IdentityPage({}, parent), sources_(std::move(sources)) {
    setObjectName("profile");
    kit::IconTap* settings = nullptr;
    if (sources_.openSettings) {
        settings = new kit::IconTap(kGearIcon, 22, ColourRole(VeskColors::text), q(l10n().commonSettings()),
                                    sources_.openSettings);
        settings->setObjectName("profileSettings");
    }
    list_ = frame(q(l10n().profileProfile()), QMargins(22, 4, 22, 40), QWIDGETSIZE_MAX, settings);
    intro_ = new onboard::Timeline(this, kIntro);
    intro_->setObjectName("profileIntro");
    intro_->end();
    rebuild();
}

void ProfileScreen::showEvent(QShowEvent* e) {
    IdentityPage::showEvent(e);
    if (introStarted_) return;
    introStarted_ = true;
    intro_->start(true);
}

void ProfileScreen::rebuild() {
    QVBoxLayout* body = list_;
    QWidget* inner = this->body();
    clearLayout(body);
    body->setSpacing(0);
    const std::string session = sources_.sessionId ? sources_.sessionId() : std::string();
    const std::string shown = sources_.shownId ? sources_.shownId() : session;
    const std::optional<long long> avatar = sources_.avatar ? sources_.avatar() : std::nullopt;
    // The face grows in over the first 70 % of the entrance, with a slight overshoot.
    auto* face = new FaceButton(QString::fromStdString(session.empty() ? "zenfa" : session), avatar,
                                [this] { faceTapped(); },
                                [intro = QPointer<onboard::Timeline>(intro_)] {
                                    return intro ? faceGrowth(intro->value()) : 1.0;
                                },
                                inner);
    intro_->watch(face);
    face->setObjectName("profileFace");
    // Each piece fades in rising 16 px, from its own start on the intro.
    const auto reveal = [this](QWidget* w, double start) { intro_->add(w, onboard::between(start, 1.0), 16); };
    reveal(face, 0);
    body->addWidget(face, 0, Qt::AlignHCenter);
    body->addSpacing(8);
    const QString words = shown.empty() ? "..." : QString::fromStdString(shown);
    auto* wordsText = new kit::KitText(words, kit::monoFont(16, 500), ColourRole(VeskColors::amberText), 2, 0,
                                       Qt::AlignHCenter);
    wordsText->setObjectName("profileWords");
    reveal(wordsText, 0);
    body->addWidget(wordsText);
    body->addSpacing(26);

    auto* identityTitle = new kit::VeskSection(q(l10n().profileIdentity()));
    identityTitle->setObjectName("profileIdentityTitle");
    reveal(identityTitle, 0.12);
    body->addWidget(identityTitle);
    QList<QWidget*> identityRows;
    auto* idRow = new CopyRow(words, kit::monoFont(16, 500), 2, idCopies_, [this, words] {
        if (words != "...") copy(words, q(l10n().onboardingYourZenfaId()), false);
    }, inner);
    idRow->setObjectName("profileIdRow");
    identityRows << idRow;
    const std::string onion = sources_.onion ? sources_.onion() : std::string();
    if (!onion.empty()) {
        const QString address = QString::fromStdString(onion);
        auto* onionRow = new CopyRow(address, kit::monoFont(10.5, 500), 1, onionCopies_,
                                     [this, address] { copy(address, q(l10n().profileOnionAddress()), true); }, inner);
        onionRow->setObjectName("profileOnionRow");
        identityRows << onionRow;
    }
    auto* identityCard = new kit::VeskGroup(identityRows, false, inner);
    reveal(identityCard, 0.12);
    body->addWidget(identityCard);
    body->addSpacing(24);

    const bool linked = sources_.linkedComputer && sources_.linkedComputer();
    if (!linked) {
        auto* shareTitle = new kit::VeskSection(q(l10n().profileShareConnect()));
        shareTitle->setObjectName("profileShareTitle");
        reveal(shareTitle, 0.36);
        body->addWidget(shareTitle);
        QList<QWidget*> rows;
        const auto addRow = [&](const QString& title, const QStringList& icon, const std::function<void()>& tap,
                                const char* name) {
            if (!tap) return;
            kit::RowSpec spec;
            spec.title = title;
            spec.icon = icon;
            spec.onTap = tap;
            auto* r = new kit::VeskRow(spec, inner);
            r->setObjectName(name);
            rows << r;
        };
        addRow(q(l10n().profileMyZenfaCode()), kQrIcon, sources_.openMyZenfa, "profileMyCode");
        addRow(q(l10n().profileAddContact()), kAddPersonIcon, sources_.addContact, "profileAddContact");
        if (!rows.isEmpty()) {
            auto* shareRows = new kit::VeskGroup(rows, false, inner);
            reveal(shareRows, 0.36);
            body->addWidget(shareRows);
        }
        body->addSpacing(24);
        if (sources_.support) {
            auto* supportTitle = new kit::VeskSection(q(l10n().profileSupportZenfa()));
            reveal(supportTitle, 0.48);
            body->addWidget(supportTitle);
            auto* card = new kit::IconCard(QStringList{"M12 21s-7-4.5-9.5-9A5.5 5.5 0 0 1 12 6a5.5 5.5 0 0 1 9.5 6c-2.5 4.5-9.5 9-9.5 9z"},
                                           q(l10n().profileKeepZenfaIndependent()), QString(), sources_.support, inner);
            card->setObjectName("profileSupport");
            reveal(card, 0.48);
            body->addWidget(card);
        }
    }
    body->addStretch(1);
}

void ProfileScreen::faceTapped() {
    const bool photo = sources_.hasPhoto && sources_.hasPhoto();
    // The computer has no camera: without a photo the faces open at once.
    if ((kit::desktopBuild() && !photo) || !sources_.openPhotoSheet) {
        if (sources_.openFaces) sources_.openFaces();
        return;
    }
    sources_.openPhotoSheet();
}

void ProfileScreen::copy(const QString& text, const QString& label, bool onion) {
    copySensitive(text);
    kit::haptic(kit::Haptic::selectionClick);
    ++(onion ? onionCopies_ : idCopies_);
    showVeskToast(this, q(l10n().profileCopied(label.toStdString())));
    rebuild();
}

}  // namespace zenfa
