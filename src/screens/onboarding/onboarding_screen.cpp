#include "screens/onboarding/onboarding_screen.h"

#include <cmath>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "app/contacts/handle_repoint.h"
#include "app/lock/within.h"
#include "app/state/app_state.h"
#include "desktop/host/desktop_run.h"
#include "l10n/app_locale.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/identity/handle_screen.h"
#include "screens/identity/pair_code_screen.h"
#include "screens/identity/page_frame.h"
#include "screens/onboarding/onboarding_parts.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/blur_cache.h"
#include "widgets/kit/choice_card.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/handle_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/language_row.h"
#include "widgets/kit/language_sheet.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/entrance.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

using onboard::StepPage;

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

constexpr Millis kWelcomeEntrance{1100};
constexpr Millis kIdentityEntrance{2400};

// Icons of the steps, on the kit's 24-unit grid.
const QStringList kQrIcon{"M4 4h6v6H4z", "M14 4h6v6h-6z", "M4 14h6v6H4z", "M14 14h2v2h-2z", "M18 18h2v2h-2z",
                          "M14 18h2", "M18 14h2"};
const QStringList kAtIcon{"M12 16a4 4 0 1 0 0-8 4 4 0 0 0 0 8z", "M16 8v5a3 3 0 0 0 6 0v-1a10 10 0 1 0-4 8"};
const QStringList kBellIcon{"M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9", "M10.3 21a1.94 1.94 0 0 0 3.4 0"};
const QStringList kFrameIcon{"M3 7V5a2 2 0 0 1 2-2h2", "M17 3h2a2 2 0 0 1 2 2v2", "M21 17v2a2 2 0 0 1-2 2h-2",
                             "M7 21H5a2 2 0 0 1-2-2v-2"};
const QStringList kRefreshIcon{"M21 12a9 9 0 1 1-3-6.7L21 8", "M21 3v5h-5"};

// --- welcome -----------------------------------------------------------------

// The breathing orb of the welcome step; it grows in over the first half of
// the step's entrance, overshooting a little.
class Orb : public QWidget {
public:
    Orb(int size, bool fresh, const onboard::Timeline& line, QWidget* parent)
        : QWidget(parent), size_(size), line_(line) {
        setObjectName("welcomeOrb");
        setFixedSize(size + 40, size + 40);
        breath_.onChange([this] { update(); });
        breath_.onDone([this] { breath_.jumpTo(0); });
        if (fresh && !motion::entranceOff(this)) breath_.repeat(Millis{2400}, 2);
    }
    double drawnOpacity() const { return motion::easeOut(grown()); }
    double drawnScale() const { return 0.6 + 0.4 * motion::easeOutBack(grown()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(width() / 2.0, height() / 2.0);
        p.setOpacity(drawnOpacity());
        p.translate(c);
        p.scale(drawnScale(), drawnScale());
        p.translate(-c);
        const double r = size_ / 2.0;
        const double glow = (std::sin(2 * M_PI * breath_.value()) * 0.3 + 0.7) * 0.5;
        QRadialGradient halo(c, r + 20);
        halo.setColorAt(0.6, kit::withOpacity(VeskColors::amber(), glow));
        halo.setColorAt(1.0, kit::withOpacity(VeskColors::amber(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, r + 20, r + 20);
        QRadialGradient body(c + QPointF(-0.3 * r, -0.3 * r), r * 1.4);
        body.setColorAt(0, VeskColors::amber());
        body.setColorAt(1, VeskColors::amberDeep());
        p.setBrush(body);
        p.drawEllipse(c, r, r);
    }

private:
    double grown() const { return std::clamp(line_.value() / 0.5, 0.0, 1.0); }
    int size_;
    const onboard::Timeline& line_;
    motion::Motion breath_;
};

QWidget* bullet(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    class Dot : public QWidget {
    public:
        explicit Dot(QWidget* p) : QWidget(p) { setFixedSize(6, 6); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(VeskColors::amber());
            p.drawEllipse(rect());
        }
    };
    auto* dotBox = new QVBoxLayout;
    dotBox->setContentsMargins(0, int(14 * 1.55 / 2 - 3), 0, 0);
    dotBox->addWidget(new Dot(row));
    dotBox->addStretch(1);
    h->addLayout(dotBox);
    h->addWidget(onboard::lead(text, row), 1);
    return row;
}

QWidget* welcomeStep(OnboardingScreen& flow, bool fresh, QWidget* parent) {
    const bool compact = flow.height() > 0 && flow.height() < 720;
    auto* page = new StepPage(compact ? 12 : 20, false, parent);
    page->setObjectName("step-welcome");
    auto* line = new onboard::Timeline(page, kWelcomeEntrance);
    line->setObjectName("welcomeEntrance");
    auto* body = page->body();
    auto* orb = new Orb(compact ? 58 : 70, fresh, *line, page);
    line->watch(orb);
    body->addWidget(orb, 0, Qt::AlignLeft);
    page->gap(compact ? 2 : 8);
    auto* label = onboard::monoLabel(q(l10n().onboardingPrivateByDefault()), false, page);
    label->setObjectName("welcomeLabel");
    line->add(label, onboard::between(0.15, 0.5), 8);
    body->addWidget(label);
    page->gap(compact ? 16 : 20);
    auto* head = new onboard::MarkedText(q(l10n().onboardingPrivateMessaging()), kit::serifFont(compact ? 34 : 38, 300),
                                         ColourRole(VeskColors::text), onboard::MarkedText::Emphasis::accentItalic,
                                         1.08, Qt::AlignLeft, page);
    head->setObjectName("welcomeHeadline");
    line->add(head, onboard::between(0.22, 0.65), 14);
    body->addWidget(head);
    page->gap(compact ? 22 : 28);
    const std::vector<std::pair<std::string_view, double>> bullets{
        {l10n().onboardingYourNameIsThree(), 0.40},
        {l10n().onboardingNobodyGetsInUnless(), 0.48},
        {l10n().onboardingTheFirstConnectionTakes(), 0.56}};
    for (std::size_t i = 0; i < bullets.size(); ++i) {
        if (i) page->gap(compact ? 10 : 14);
        auto* one = bullet(q(bullets[i].first), page);
        one->setObjectName(QString("welcomeBullet%1").arg(i + 1));
        line->add(one, onboard::between(bullets[i].second, bullets[i].second + 0.38), 14);
        body->addWidget(one);
    }
    page->gap(compact ? 14 : 18);
    auto* livesRow = new QWidget(page);
    livesRow->setObjectName("welcomeLives");
    auto* livesBox = new QHBoxLayout(livesRow);
    livesBox->setContentsMargins(20, 0, 0, 0);
    livesBox->addWidget(new onboard::MarkedText(q(DeskWords(l10n()).onboardingYourIdentityLivesOnShown()),
                                                kit::sansFont(12.5), ColourRole(VeskColors::text2),
                                                onboard::MarkedText::Emphasis::weight, 1.5, Qt::AlignLeft, livesRow),
                        1);
    line->add(livesRow, onboard::between(0.62, 1.0), 14);
    body->addWidget(livesRow);
    body->addStretch(1);
    page->gap(24);
    auto* open = onboard::monoLabel(q(l10n().onboardingZenfaIsOpenSource()), true, page);
    open->setObjectName("welcomeOpenSource");
    line->add(open, onboard::between(0.68, 1.0), 14);
    body->addWidget(open);
    line->add(page->footerBox(), onboard::between(0.68, 1.0), 10);
    line->start(fresh);

    kit::PressScale::Action pick = flow.ops().openLanguage;
    if (!pick) pick = [&flow] { runDetached(kit::pickLanguage(&flow, false)); };
    auto* language = new kit::LanguageRow(std::move(pick), page);
    language->setObjectName("welcomeLanguage");
    page->footer()->addWidget(language);
    page->footerGap(10);
    auto* begin = onboard::cta(q(l10n().onboardingBegin()), [&flow] { flow.next(); }, page);
    begin->setObjectName("welcomeBegin");
    page->footer()->addWidget(begin);
    page->setFirstFocus(begin);
    if (flow.ops().openRestore) {
        page->footerGap(2);
        auto* restore = onboard::textLink(q(l10n().onboardingHaveABackupRestore()), flow.ops().openRestore, page);
        restore->setObjectName("welcomeRestore");
        page->footer()->addWidget(restore);
    }
    if (flow.ops().desk && flow.ops().openLink) {
        auto* link = onboard::textLink(q(l10n().onboardingLinkToMyPhone()), [&flow] {
            kit::haptic(kit::Haptic::selectionClick);
            flow.ops().openLink();
        }, page);
        link->setObjectName("welcomeLink");
        page->footer()->addWidget(link);
    }
    return page;
}

// --- identity ----------------------------------------------------------------

// What moves on the identity step besides its timeline: the words' leaving
// and arriving during a regeneration, the shine over the pill, and the
// breath of the ring's glow.
struct IdentityMotion {
    const onboard::Timeline* reveal = nullptr;
    motion::Motion roll{1.0};
    motion::Motion shimmer{0.0};
    motion::Motion breath{0.0};
    motion::Motion spin{0.0};
    bool leaving = false;
    // A new id swaps the face: the old seed fades out while the new face
    // fades in growing from 0.8 (360 ms).
    motion::Motion swap{1.0};
    QString lastSeed, swapFrom;
    // The pill's width eases to the new words' width (320 ms); 0 before any.
    motion::Motion pillWidth{0.0};
};

// Text blurred with `sigma`, made once per text, colour and (quarter) sigma.
QImage blurredText(const QString& text, const QFont& font, const QColor& colour, double sigma) {
    const double step = std::round(sigma * 4) / 4;
    const QString key = QString("word|%1|%2|%3|%4").arg(text, font.key()).arg(colour.rgba()).arg(step);
    return kit::cachedImage(key, [&] {
        const int pad = int(std::ceil(step * 3)) + 1;
        const QSizeF size(kit::textWidth(text, font) + 2 + 2 * pad, QFontMetricsF(font).height() + 2 * pad);
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        kit::drawText(p, QRectF(pad, pad, size.width() - 2 * pad, size.height() - 2 * pad), text, font, colour,
                      Qt::AlignLeft | Qt::AlignVCenter);
        p.end();
        QImage out = kit::blurred(image, step);
        out.setText("pad", QString::number(pad));
        return out;
    });
}

// The ring's arc over `progress` of the circle in a square of `side`,
// blurred with `sigma`; made once per (quantised) progress, colour and sigma.
QImage blurredArc(double side, double progress, const QColor& colour, double sigma) {
    const double turn = std::round(progress * 96) / 96, soft = std::round(sigma * 10) / 10;
    const QString key = QString("ring|%1|%2|%3|%4").arg(side).arg(turn).arg(colour.rgba()).arg(soft);
    return kit::cachedImage(key, [&] {
        const int pad = int(std::ceil(soft * 3)) + 2;
        QImage image(QSize(int(side) + 2 * pad, int(side) + 2 * pad), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(colour, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(pad + 4, pad + 4, side - 8, side - 8), 90 * 16, -int(std::round(turn * 360 * 16)));
        p.end();
        return kit::blurred(image, soft);
    });
}

// The ring around the face: an arc from the top over the first second of
// the reveal, its glow breathing; the face grows in with it and a new id
// swaps the face.
class Sigil : public QWidget {
public:
    Sigil(const QString& id, IdentityMotion& moving, QWidget* parent) : QWidget(parent), moving_(moving) {
        setObjectName("identitySigil");
        setFixedSize(88 + 40, 88 + 40);
        const QString seed = id.isEmpty() ? "Zenfa" : id;
        if (!moving_.lastSeed.isEmpty() && moving_.lastSeed != seed && !motion::motionStill()) {
            moving_.swapFrom = moving_.lastSeed;
            moving_.swap.run(0, 1, Millis{360});
        } else if (moving_.swap.value() >= 1) {
            moving_.swapFrom.clear();
        }
        moving_.lastSeed = seed;
        if (!moving_.swapFrom.isEmpty()) {
            old_ = faceOf(moving_.swapFrom, [this] { return revealShown() * (1 - motion::easeInCubic(moving_.swap.value())); },
                          [this] { return revealScale(); });
            old_->setObjectName("identityOldFace");
        }
        avatar_ = faceOf(seed, [this] { return revealShown() * swapIn(); },
                         [this] { return revealScale() * (0.8 + 0.2 * motion::houseCurve(swapIn())); });
        avatar_->setObjectName("identityFace");
    }
    kit::ZenfaAvatar* face() const { return avatar_; }
    // The ring's share of the circle now.
    double progress() const { return motion::easeOutCubic(firstSecond()); }
    double firstSecond() const {
        return std::clamp(moving_.reveal->value() * double(kIdentityEntrance.count()) / 1000.0, 0.0, 1.0);
    }
    // The face as drawn now: its opacity and its scale.
    double faceShown() const { return revealShown() * swapIn(); }
    double faceScale() const { return revealScale() * (0.8 + 0.2 * motion::houseCurve(swapIn())); }
    // The sigma of the ring's blur now: it breathes between 2.9 and 5.0.
    double ringSigma() const { return (std::sin(2 * M_PI * moving_.breath.value()) * 0.3 + 0.7) * 3.5 + 1.5; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (old_ && moving_.swap.value() >= 1) old_->hide();
        const double e = progress();
        if (e <= 0) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(width() / 2.0, height() / 2.0);
        QRadialGradient glow(c, 44 + 20);
        glow.setColorAt(0, kit::withOpacity(VeskColors::amber(), 0.10 * e));
        glow.setColorAt(1, kit::withOpacity(VeskColors::amber(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 64, 64);
        // The ring itself is soft: its stroke blurred by the breathing sigma.
        const QImage ring = blurredArc(88, e, kit::withOpacity(VeskColors::amber(), 0.92), ringSigma());
        p.drawImage(QPointF(c.x() - ring.width() / 2.0, c.y() - ring.height() / 2.0), ring);
    }

private:
    double revealShown() const { return progress(); }
    double revealScale() const { return 0.72 + 0.28 * motion::easeOutBack(firstSecond()); }
    double swapIn() const { return moving_.swapFrom.isEmpty() ? 1.0 : moving_.swap.value(); }
    kit::ZenfaAvatar* faceOf(const QString& seed, std::function<double()> shown, std::function<double()> scale) {
        const bool named = seed != "Zenfa";
        auto* face = new kit::ZenfaAvatar(seed, 56, named ? std::optional<long long>(kit::autoFace(seed)) : std::nullopt,
                                          true, this);
        face->setGeometry((width() - 56) / 2, (height() - 56) / 2, 56, 56);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        face->setGraphicsEffect(new kit::ScaleFadeEffect(std::move(shown), std::move(scale), false, face));
        return face;
    }
    IdentityMotion& moving_;
    kit::ZenfaAvatar* avatar_ = nullptr;
    kit::ZenfaAvatar* old_ = nullptr;
};

// The three words in the accent's soft pill, always left to right; each word
// fades and rises in on the reveal, leaves and arrives on a regeneration.
class WordPill : public QWidget {
public:
    WordPill(const QStringList& words, IdentityMotion& moving, QWidget* parent)
        : QWidget(parent), words_(words), moving_(moving) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(words.join(" "));
        const QFont f = kit::monoFont(15, 500, 0.02);
        double w = 0;
        for (const auto& word : words_) w += kit::textWidth(word, f);
        w += 2 * (9 * 2 + kit::textWidth(QString::fromUtf8("·"), f)) + 36;
        natural_ = std::ceil(w);
        naturalHeight_ = std::ceil(QFontMetricsF(f).height() + 30);
        // New words of another length: the pill eases to their width.
        if (moving_.pillWidth.value() > 0 && moving_.pillWidth.value() != natural_ && !motion::motionStill())
            moving_.pillWidth.animateTo(natural_, Millis{320}, motion::easeOutCubic);
        else
            moving_.pillWidth.jumpTo(natural_);
        follow();
    }
    // Takes the width the pill is eased to now, scaled down (never up) to the
    // column it stands in.
    void follow() {
        const double eased = std::max(1.0, moving_.pillWidth.value());
        const QLayout* column = parentWidget() ? parentWidget()->layout() : nullptr;
        const int room = column ? column->contentsRect().width() : 0;
        scale_ = room > 0 ? std::min(1.0, room / eased) : 1.0;
        setFixedSize(int(std::ceil(eased * scale_)), int(std::ceil(naturalHeight_ * scale_)));
        update();
    }
    double drawnScale() const { return scale_; }
    double naturalWidth() const { return natural_; }
    // The blur of word i now (none below 0.05).
    double wordBlur(int i) const {
        const double sigma = (1 - word(i).first) * 6;
        return sigma > 0.05 ? sigma : 0.0;
    }
    static constexpr double kWordAt[3] = {350, 600, 850};

    // Word i as drawn now: opacity and vertical shift (down positive).
    std::pair<double, double> word(int i) const {
        const double total = double(kIdentityEntrance.count());
        const double v = moving_.reveal->value();
        if (v < 1) {
            const double b = std::clamp((v * total - kWordAt[i]) / 650.0, 0.0, 1.0);
            return {b, (1 - b) * 10};
        }
        const double roll = moving_.roll.value();
        if (moving_.leaving) {
            const double b = motion::easeIn(roll);
            return {b, -(1 - b) * 8};
        }
        const double s = std::clamp((roll * 720 - i * 110) / 480.0, 0.0, 1.0);
        return {motion::easeOutCubic(s), (1 - motion::easeOutBack(s)) * 12};
    }
    bool shining() const { return moving_.shimmer.running(); }

protected:
    bool event(QEvent* e) override {
        // The column it is laid out in is watched for its width.
        if (e->type() == QEvent::ParentChange && parentWidget()) parentWidget()->installEventFilter(this);
        return QWidget::event(e);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == parentWidget() && e->type() == QEvent::Resize) follow();
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(scale_, scale_);
        const QRectF box = QRectF(0, 0, width() / scale_, height() / scale_).adjusted(0.25, 0.25, -0.25, -0.25);
        p.setPen(QPen(VeskColors::amber(), 0.5));
        p.setBrush(VeskColors::amberSoft());
        p.drawRoundedRect(box, 16, 16);
        const QFont f = kit::monoFont(15, 500, 0.02);
        const QString dot = QString::fromUtf8("·");
        const double sep = onboard::fadeAt(1150, double(kIdentityEntrance.count()))(moving_.reveal->value());
        // Centred while the pill eases to its new width.
        double x = 18 + (box.width() + 0.5 - natural_) / 2;
        for (int i = 0; i < words_.size() && i < 3; ++i) {
            if (i) {
                x += 9;
                p.setOpacity(sep);
                kit::drawText(p, QRectF(x, (1 - sep) * 10, 20, naturalHeight_), dot, f, VeskColors::amberText(),
                              Qt::AlignLeft | Qt::AlignVCenter);
                x += kit::textWidth(dot, f) + 9;
            }
            const auto [shown, shift] = word(i);
            const double w = kit::textWidth(words_[i], f);
            p.setOpacity(shown);
            if (const double sigma = wordBlur(i); sigma > 0) {
                // A word on its way in is blurred, sharpening as it arrives.
                const QImage soft = blurredText(words_[i], f, VeskColors::amberText(), sigma);
                const double pad = soft.text("pad").toDouble();
                p.drawImage(QPointF(x - pad, shift + (naturalHeight_ - soft.height()) / 2.0), soft);
            } else {
                kit::drawText(p, QRectF(x, shift, w + 2, naturalHeight_), words_[i], f, VeskColors::amberText(),
                              Qt::AlignLeft | Qt::AlignVCenter);
            }
            x += w;
        }
        p.setOpacity(1);
        if (shining()) {
            // One pill-wide shine crossing from one pill width before to two after.
            const double w = box.width();
            const double left = -w + 3 * w * moving_.shimmer.value();
            QLinearGradient shine(left, 0, left + w, 0);
            shine.setColorAt(0, kit::withOpacity(VeskColors::amber(), 0));
            shine.setColorAt(0.5, kit::withOpacity(VeskColors::amber(), 0.18));
            shine.setColorAt(1, kit::withOpacity(VeskColors::amber(), 0));
            QPainterPath clip;
            clip.addRoundedRect(box, 16, 16);
            p.setClipPath(clip);
            p.fillRect(QRectF(left, 0, w, naturalHeight_), shine);
        }
    }

private:
    QStringList words_;
    IdentityMotion& moving_;
    double natural_ = 0, naturalHeight_ = 0, scale_ = 1;
};

// "Try another": an outlined pill with the refresh icon, which turns while a
// new identity is being made.
class TryAnother : public kit::PressScale {
public:
    TryAnother(const motion::Motion& spin, Action tap, QWidget* parent) : PressScale(parent), spin_(spin) {
        setScaleFactor(0.97);
        setRingRadius(24);
        label_ = q(l10n().onboardingTryAnother());
        setLabel(label_);
        setTap(std::move(tap));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(sizeHint().height());
    }
    QSize sizeHint() const override {
        return QSize(int(std::ceil(18 * 2 + 17 + 8 + kit::textWidth(label_, kit::sansFont(14, 500)))),
                     int(std::ceil(13 * 2 + std::max(17.0, QFontMetricsF(kit::sansFont(14, 500)).height()))));
    }
    double turn() const { return spin_.value(); }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(VeskColors::line2(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        const QFont font = kit::sansFont(14, 500);
        const double labelW = std::min(r.width() - 36 - 25, kit::textWidth(label_, font) + 1);
        double x = r.center().x() - (17 + 8 + labelW) / 2;
        const QRectF icon(x, r.center().y() - 8.5, 17, 17);
        p.save();
        p.translate(icon.center());
        p.rotate(360 * turn());
        p.translate(-icon.center());
        kit::paintStrokeIcon(p, icon, kRefreshIcon, VeskColors::amber(), 1.6);
        p.restore();
        x += 17 + 8;
        kit::drawText(p, QRectF(x, r.top(), labelW, r.height()), label_, font, VeskColors::text(), Qt::AlignCenter, 1);
    }

private:
    const motion::Motion& spin_;
    QString label_;
};

class IdentityStep : public StepPage {
public:
    IdentityStep(OnboardingScreen& flow, bool fresh, QWidget* parent)
        : StepPage(8, true, parent), flow_(flow), reveal_(new onboard::Timeline(this, kIdentityEntrance)) {
        setObjectName("step-identity");
        reveal_->setObjectName("identityEntrance");
        moving_.reveal = reveal_;
        moving_.roll.onChange([this] {
            if (pill_) pill_->update();
        });
        moving_.shimmer.onChange([this] {
            if (pill_) pill_->update();
        });
        moving_.breath.onChange([this] {
            if (sigil_) sigil_->update();
        });
        moving_.swap.onChange([this] {
            if (sigil_) sigil_->update();
        });
        moving_.pillWidth.onChange([this] {
            if (pill_) pill_->follow();
        });
        moving_.breath.onDone([this] { moving_.breath.jumpTo(0); });
        moving_.spin.onChange([this] {
            if (another_) another_->update();
        });
        connect(&ClaimsInFlight::shared(), &ClaimsInFlight::changed, this, [this] { rebuild(); });
        rebuild();
        const bool playing = fresh && !motion::entranceOff(this);
        reveal_->start(playing);
        if (playing) {
            moving_.shimmer.repeat(Millis{2400}, 2);
            moving_.breath.repeat(Millis{4000}, 2);
        }
    }
    ~IdentityStep() override { *alive_ = false; }

private:
    std::string id() const { return heldId_ ? *heldId_ : (flow_.ops().sessionId ? flow_.ops().sessionId() : std::string()); }

    void rebuild() {
        clearLayout(body());
        clearLayout(footer());
        const QString shown = QString::fromStdString(id());
        QStringList words = shown.isEmpty() ? QStringList{"...", "...", "..."} : shown.split('-').mid(0, 3);
        while (words.size() < 3) words << "...";
        const double total = double(kIdentityEntrance.count());
        body()->addStretch(1);
        sigil_ = new Sigil(shown, moving_, this);
        reveal_->watch(sigil_);
        body()->addWidget(sigil_, 0, Qt::AlignHCenter);
        gap(24 - 20);
        auto* label = onboard::monoLabel(q(l10n().onboardingYourZenfaId()), true, this);
        label->setObjectName("identityLabel");
        reveal_->add(label, onboard::fadeAt(300, total), 10);
        body()->addWidget(label);
        gap(14);
        pill_ = new WordPill(words, moving_, this);
        pill_->setObjectName("identityWords");
        reveal_->watch(pill_);
        body()->addWidget(pill_, 0, Qt::AlignHCenter);
        gap(22);
        auto* italic = new onboard::MarkedText(q(l10n().onboardingThreeWords()), kit::serifFont(20, 300),
                                               ColourRole(VeskColors::text), onboard::MarkedText::Emphasis::accentItalic,
                                               1.25, Qt::AlignHCenter, this);
        italic->setObjectName("identityItalic");
        reveal_->add(italic, onboard::fadeAt(1300, total), 10);
        body()->addWidget(italic);
        gap(12);
        auto* key = new onboard::MarkedText(q(DeskWords(l10n()).onboardingGeneratedFromAKeyShown()),
                                            kit::sansFont(12.5), ColourRole(VeskColors::text2),
                                            onboard::MarkedText::Emphasis::medium, 1.55, Qt::AlignHCenter, this);
        key->setObjectName("identityKeyLine");
        key->setMaximumWidth(280);
        reveal_->add(key, onboard::fadeAt(1450, total), 10);
        body()->addWidget(key, 0, Qt::AlignHCenter);
        body()->addStretch(1);

        auto* use = onboard::cta(q(l10n().onboardingUseThisName()), [this] { runDetached(useName()); }, this);
        use->setObjectName("identityUse");
        footer()->addWidget(use);
        setFirstFocus(use);
        const bool handleHeld = flow_.ops().myHandle && flow_.ops().myHandle().has_value();
        if (flow_.ops().regenerateIdentity && !handleHeld && !claimInFlight()) {
            footerGap(10);
            another_ = new TryAnother(moving_.spin, [this] { runDetached(regenerate()); }, this);
            another_->setObjectName("identityTryAnother");
            footer()->addWidget(another_);
        }
        if (!footerShown_) {
            footerShown_ = true;
            reveal_->add(footerBox(), onboard::fadeAt(1650, total), 10);
        }
        if (hadFocus_) use->setFocus();
    }

    QCoro::Task<void> regenerate() {
        if (regenerating_ || claimInFlight()) co_return;
        if (flow_.ops().myHandle && flow_.ops().myHandle()) co_return;
        const bool still = motion::motionStill();
        reveal_->end();
        regenerating_ = true;
        moving_.leaving = !still;
        heldId_ = flow_.ops().sessionId ? flow_.ops().sessionId() : std::string();
        hadFocus_ = true;
        rebuild();
        const std::int64_t began = Clock::current().steadyMs();
        if (!still) {
            moving_.roll.animateTo(0, kLeave, motion::easeInCubic);
            moving_.spin.repeat(Millis{700});  // turns until the new identity is there
        }
        auto alive = alive_;
        std::exception_ptr failure;
        try {
            co_await flow_.ops().regenerateIdentity();
        } catch (...) {
            failure = std::current_exception();
        }
        // The old words finish leaving before the new ones come.
        const std::int64_t waited = Clock::current().steadyMs() - began;
        if (*alive && !still && waited < kLeave.count()) co_await sleepFor(Millis{kLeave.count() - waited});
        if (!*alive) co_return;
        kit::haptic(kit::Haptic::lightImpact);
        regenerating_ = false;
        moving_.leaving = false;
        heldId_.reset();
        rebuild();
        if (!still) {
            moving_.roll.run(0, 1, kArrive);
            moving_.shimmer.run(0, 1, Millis{2400});
            // The icon finishes its turn and rests.
            const double turned = moving_.spin.value();
            moving_.spin.stop();
            moving_.spin.onDone([this] { moving_.spin.jumpTo(0); });
            moving_.spin.run(turned, 1, Millis{std::lround((1 - turned) * 500)}, motion::easeOutCubic);
        } else {
            moving_.roll.jumpTo(1);
        }
        if (failure) std::rethrow_exception(failure);
    }

    QCoro::Task<void> useName() {
        if (regenerating_ || continuing_) co_return;
        continuing_ = true;
        auto alive = alive_;
        const std::string now = flow_.ops().sessionId ? flow_.ops().sessionId() : std::string();
        if (!now.empty() && flow_.ops().setMyAvatar) {
            try {
                co_await flow_.ops().setMyAvatar(kit::autoFace(QString::fromStdString(now)));
            } catch (...) {
                if (*alive) continuing_ = false;
                throw;
            }
        }
        if (!*alive) co_return;
        continuing_ = false;
        flow_.next();
    }

    static constexpr Millis kLeave{220};
    static constexpr Millis kArrive{720};

    OnboardingScreen& flow_;
    onboard::Timeline* reveal_;
    IdentityMotion moving_;
    QPointer<WordPill> pill_;
    QPointer<Sigil> sigil_;
    QPointer<TryAnother> another_;
    bool regenerating_ = false, continuing_ = false, hadFocus_ = false, footerShown_ = false;
    std::optional<std::string> heldId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- name --------------------------------------------------------------------

class NameStep : public StepPage {
public:
    NameStep(OnboardingScreen& flow, QWidget* parent) : StepPage(16, false, parent), flow_(flow) {
        setObjectName("step-name");
        const std::optional<std::string> held = flow_.ops().myHandle ? flow_.ops().myHandle() : std::nullopt;
        body()->addWidget(onboard::headline(q(l10n().onboardingNameHeadline()), this));
        if (held) {
            gap(24);
            body()->addWidget(new kit::IconCard(kAtIcon, q(l10n().handleYouAre(*held)), q(l10n().onboardingNameLine()),
                                                {}, this));
            body()->addStretch(1);
            auto* go = onboard::cta(q(l10n().onboardingContinue()), [this] { flow_.next(); }, this);
            go->setObjectName("nameAction");
            footer()->addWidget(go);
            setFirstFocus(go);
            return;
        }
        gap(12);
        body()->addWidget(onboard::lead(q(l10n().onboardingNameLine()), this));
        gap(24);
        field_ = new kit::HandleField(q(l10n().handleHintName()), "@", 20, 1, this);
        field_->setObjectName("nameField");
        body()->addWidget(field_);
        gap(8);
        line_ = new HandleAvailability([this] { claimer_->useSuggestion(); }, flow_.ops().openBridges, this);
        line_->setObjectName("nameAvailability");
        body()->addWidget(line_);
        slow_ = new HandleSlowLine(this);
        slow_->hide();
        body()->addWidget(slow_);
        body()->addStretch(1);
        // The field and its lines come in one after another.
        motion::StaggerIn::apply(field_, 1);
        motion::StaggerIn::apply(line_, 2);
        motion::StaggerIn::apply(slow_, 3);
        action_ = onboard::cta(q(l10n().onboardingNameSkip()), [this] { act(); }, this);
        action_->setObjectName("nameAction");
        footer()->addWidget(action_);
        footerGap(2);
        skip_ = onboard::textLink(q(l10n().onboardingNameSkip()), [this] { skip(); }, this);
        skip_->setObjectName("nameSkip");
        skip_->hide();
        footer()->addWidget(skip_);
        setFirstFocus(action_);

        HandleClaimer::Field hooks;
        hooks.text = [this] { return field_->text().toStdString(); };
        hooks.setText = [this](const std::string& t) { field_->setText(QString::fromStdString(t)); };
        claimer_ = new HandleClaimer(std::move(hooks), flow_.ops().claimerOps(), this);
        connect(claimer_, &HandleClaimer::changed, this, [this] { redraw(); });
        field_->setOnChanged([this](const QString& t) { claimer_->onTyped(t.toStdString()); });
    }
    ~NameStep() override {
        *alive_ = false;
        if (claimer_) claimer_->dispose();
    }

private:
    bool offer() const { return claimer_ && (claimer_->free() || claimer_->claiming()); }

    void redraw() {
        line_->show(claimer_->status(), claimer_->slow(), claimer_->suggestion());
        slow_->setVisible(claimer_->claiming() && claimer_->slow());
        if (claimer_->claiming()) action_->setLabel(q(l10n().handleClaiming()));
        else if (claimer_->free()) action_->setLabel(q(l10n().onboardingNameClaim(claimer_->typed())));
        else action_->setLabel(q(l10n().onboardingNameSkip()));
        skip_->setVisible(offer());
    }

    void act() {
        if (offer()) runDetached(claim());
        else skip();
    }

    void skip() {
        if (field_) field_->clearFocus();
        flow_.next();
    }

    QCoro::Task<void> claim() {
        const std::string typed = claimer_->typed();
        field_->clearFocus();
        auto alive = alive_;
        auto result = co_await claimer_->claim();
        if (!*alive || !result) co_return;
        if (*result == "ok") {
            kit::haptic(kit::Haptic::mediumImpact);
            showVeskToast(this, q(l10n().handleYouAre(typed)));
            flow_.next();
            co_return;
        }
        showVeskToast(this, QString::fromStdString(handleRefusalLine(*result, typed)));
    }

    OnboardingScreen& flow_;
    kit::HandleField* field_ = nullptr;
    HandleAvailability* line_ = nullptr;
    HandleSlowLine* slow_ = nullptr;
    kit::VeskPrimaryButton* action_ = nullptr;
    kit::VeskGhostButton* skip_ = nullptr;
    HandleClaimer* claimer_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- route -------------------------------------------------------------------

class RouteStep : public StepPage {
public:
    RouteStep(OnboardingScreen& flow, QWidget* parent) : StepPage(16, false, parent), flow_(flow) {
        setObjectName("step-route");
        const std::string mode = flow_.ops().sendMode ? flow_.ops().sendMode() : std::string("private");
        const bool skipDirect = flow_.ops().skipDirect && flow_.ops().skipDirect();
        const auto routes = onboardingRoutes(skipDirect, mode == "balanced");
        const bool blocked = routes.size() == 1;
        chosen_ = mode == "balanced" ? "balanced" : "private";
        body()->addWidget(onboard::headline(q(l10n().onboardingHowYourMessages()), this));
        gap(12);
        body()->addWidget(onboard::lead(q(blocked ? l10n().onboardingRouteBlockedLead() : l10n().onboardingRouteLead()), this));
        gap(24);
        for (const auto& route : routes) {
            kit::ChoiceCard::Spec spec;
            if (route == "private") {
                spec.title = q(l10n().modesPrivate());
                spec.tag = q(l10n().modesDefault());
                spec.body = q(l10n().onboardingRoutePrivateCost());
                spec.note = q(blocked ? l10n().onboardingRouteBlockedGain() : l10n().onboardingRoutePrivateGain());
            } else {
                spec.title = q(l10n().seenFast());
                spec.body = q(l10n().onboardingRouteFastCost());
                spec.note = q(l10n().onboardingRouteFastGain());
            }
            spec.selected = !blocked && route == chosen_;
            if (!blocked)
                spec.action = [this, route] {
                    kit::haptic(kit::Haptic::selectionClick);
                    choose(route);
                };
            auto* card = new kit::ChoiceCard(std::move(spec), this);
            card->setObjectName(QString::fromStdString("routeCard-" + route));
            motion::StaggerIn::apply(card, int(cards_.size()));
            cards_.push_back({route, card});
            if (cards_.size() > 1) gap(10);
            body()->addWidget(card);
        }
        body()->addStretch(1);
        auto* go = onboard::cta(q(l10n().onboardingContinue()), [this] { runDetached(settle()); }, this);
        go->setObjectName("routeContinue");
        footer()->addWidget(go);
        setFirstFocus(go);
    }
    ~RouteStep() override { *alive_ = false; }

private:
    void choose(const std::string& route) {
        chosen_ = route;
        for (auto& [r, card] : cards_) card->setSelectedChoice(r == route);
    }

    QCoro::Task<void> settle() {
        if (busy_) co_return;
        busy_ = true;
        auto alive = alive_;
        bool set = true;
        try {
            if (flow_.ops().setSendMode) co_await flow_.ops().setSendMode(chosen_);
        } catch (...) {
            set = false;
        }
        if (!*alive) co_return;
        busy_ = false;
        if (!set) {
            showVeskToast(this, q(l10n().modesNotChanged()));
            co_return;
        }
        flow_.next();
    }

    OnboardingScreen& flow_;
    std::string chosen_;
    bool busy_ = false;
    std::vector<std::pair<std::string, kit::ChoiceCard*>> cards_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- delivery (phone) --------------------------------------------------------

class DeliveryStep : public StepPage {
public:
    DeliveryStep(OnboardingScreen& flow, QWidget* parent) : StepPage(16, false, parent), flow_(flow) {
        setObjectName("step-delivery");
        body()->addWidget(onboard::headline(q(l10n().onboardingDeliveryHeadline()), this));
        gap(12);
        body()->addWidget(onboard::lead(q(l10n().onboardingDeliveryLead()), this));
        gap(24);
        const bool priv = !flow_.ops().sendMode || flow_.ops().sendMode() == "private";
        struct Offer {
            std::string mode;
            QString title, body;
            std::optional<QString> note;
            bool muted;
        };
        const std::vector<Offer> offers{
            {"always", q(l10n().deliveryModeAlwaysOn()),
             q(priv ? l10n().gettingMessagesMessagesArriveInstantlyNothing() : l10n().gettingMessagesArriveInstantlyFast()),
             q(l10n().onboardingAlwaysOnNotice()), false},
            {"checkins", q(l10n().deliveryModeCheckIns()), q(l10n().gettingMessagesZenfaLooksForMessages()), std::nullopt,
             false},
        };
        for (const auto& o : offers) {
            kit::ChoiceCard::Spec spec{o.title, o.body, o.note, std::nullopt, o.mode == chosen_, o.muted, {}};
            spec.action = [this, mode = o.mode] { choose(mode); };
            auto* card = new kit::ChoiceCard(std::move(spec), this);
            card->setObjectName(QString::fromStdString("deliveryCard-" + o.mode));
            if (!cards_.empty()) gap(10);
            cards_.push_back({o.mode, card});
            body()->addWidget(card);
        }
        body()->addStretch(1);
        go_ = onboard::cta(q(l10n().onboardingContinue()), [this] { runDetached(apply()); }, this);
        go_->setObjectName("deliveryContinue");
        footer()->addWidget(go_);
        setFirstFocus(go_);
    }
    ~DeliveryStep() override { *alive_ = false; }

private:
    void choose(const std::string& mode) {
        kit::haptic(kit::Haptic::selectionClick);
        chosen_ = mode;
        for (auto& [m, card] : cards_) card->setSelectedChoice(m == mode);
    }
    QCoro::Task<void> apply() {
        if (busy_ || !flow_.ops().setDeliveryMode) co_return;
        busy_ = true;
        go_->setLabel(q(l10n().notificationsGoogleStarting()));
        auto alive = alive_;
        bool done = true;
        try {
            co_await flow_.ops().setDeliveryMode(chosen_);
        } catch (...) {
            done = false;
        }
        if (!*alive) co_return;
        busy_ = false;
        go_->setLabel(q(l10n().onboardingContinue()));
        if (done) flow_.next();
    }

    OnboardingScreen& flow_;
    std::string chosen_ = "always";
    bool busy_ = false;
    kit::VeskPrimaryButton* go_ = nullptr;
    std::vector<std::pair<std::string, kit::ChoiceCard*>> cards_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// --- computer note -----------------------------------------------------------

class DeskStep : public StepPage {
public:
    DeskStep(OnboardingScreen& flow, QWidget* parent) : StepPage(16, false, parent) {
        setObjectName("step-desk");
        body()->addWidget(onboard::headline(q(l10n().onboardingDeskRunTitle()), this));
        gap(12);
        body()->addWidget(onboard::lead(q(l10n().onboardingDeskRunLead()), this));
        gap(20);
        DesktopRun* run = flow.ops().run;
        if (run) {
            tray_ = new kit::VeskRow(rowSpec(q(l10n().desktopTrayRow()), run->trayOn(),
                                             [run] { runDetached(run->setTray(!run->trayOn())); }),
                                     this);
            tray_->setObjectName("deskTrayRow");
            const bool startOn = run->startState() == StartAnswer::on;
            start_ = new kit::VeskRow(rowSpec(q(l10n().desktopStartRow()), startOn,
                                              [run] {
                                                  const bool on = run->startState() == StartAnswer::on;
                                                  run->setStart(!on);
                                              }),
                                      this);
            start_->setObjectName("deskStartRow");
            auto* section = new kit::VeskGroup({tray_, start_}, false, this);
            section->setObjectName("deskSection");
            motion::StaggerIn::apply(section, 1);
            body()->addWidget(section);
        }
        body()->addStretch(1);
        auto* got = onboard::cta(q(l10n().onboardingGotIt()), [&flow] { flow.next(); }, this);
        got->setObjectName("deskGotIt");
        footer()->addWidget(got);
        setFirstFocus(got);
    }

private:
    static kit::RowSpec rowSpec(const QString& title, bool on, kit::PressScale::Action tap) {
        kit::RowSpec spec;
        spec.title = title;
        spec.toggle = on;
        spec.onTap = std::move(tap);
        return spec;
    }
    kit::VeskRow* tray_ = nullptr;
    kit::VeskRow* start_ = nullptr;
};

// --- invite ------------------------------------------------------------------

class InviteStep : public StepPage {
public:
    InviteStep(OnboardingScreen& flow, std::function<void()> onDone, QWidget* parent)
        : StepPage(16, false, parent), flow_(flow), onDone_(std::move(onDone)) {
        setObjectName("step-invite");
        body()->addWidget(onboard::headline(q(l10n().onboardingInviteHeadline()), this));
        gap(12);
        body()->addWidget(onboard::lead(q(l10n().onboardingInviteLead()), this));
        gap(24);
        auto* every = new kit::IconCard(kQrIcon, q(l10n().onboardingEveryWayToAdd()), q(l10n().onboardingShowYourCodeSend()),
                                        [this] { everyWay(); }, this);
        every->setObjectName("inviteEveryWay");
        motion::StaggerIn::apply(every, 1);
        body()->addWidget(every);
        body()->addStretch(1);
        auto* invite = onboard::cta(q(l10n().onboardingInviteSomeone()), [this] { everyWay(); }, this);
        invite->setObjectName("inviteSomeone");
        footer()->addWidget(invite);
        footerGap(2);
        auto* later = onboard::textLink(q(l10n().onboardingNotNowAddPeople()), [this] { finish(); }, this);
        later->setObjectName("inviteNotNow");
        footer()->addWidget(later);
        setFirstFocus(invite);
    }

private:
    // The computer has no share sheet: inviting opens the page with every way.
    void everyWay() {
        if (opened_ || !flow_.ops().openPage) return;
        opened_ = true;
        MyZenfaScreen::Sources sources;
        sources.id = flow_.ops().sessionId;
        sources.link = flow_.ops().inviteLink;
        sources.qr = flow_.ops().inviteQr;
        sources.watch = flow_.ops().watchState;
        sources.handle = flow_.ops().myHandle;
        if (const auto pairing = flow_.ops().pairing) {
            sources.pairPanel = [pairing] { return new PairCodePanel(pairing(), true); };
            sources.openPairCode = [pairing, open = flow_.ops().openPage] { openPairCode(open, pairing()); };
        }
        auto pageClose = std::make_shared<std::function<void()>>();
        auto* page = new MyZenfaScreen(std::move(sources), [pageClose] {
            if (*pageClose) (*pageClose)();
        });
        QPointer<MyZenfaScreen> shown(page);
        *pageClose = [shown] {
            if (!shown) return;
            if (Route* route = Route::enclosing(shown)) {
                if (route->stack()) route->stack()->pop();
            } else {
                shown->deleteLater();
            }
        };
        auto alive = alive_;
        flow_.ops().openPage(page, [this, alive] {
            if (!*alive) return;
            opened_ = false;
            finish();
        });
    }
    // The pair-code page, on typing a code, over the add-contacts page.
    static void openPairCode(const std::function<void(QWidget*, std::function<void()>)>& open,
                             PairCodePanel::Sources pairing) {
        auto held = std::make_shared<QPointer<QWidget>>();
        auto* page = new PairCodeScreen({std::move(pairing)}, true, [held] {
            QWidget* shown = *held;
            if (!shown) return;
            if (Route* route = Route::enclosing(shown); route && route->stack()) route->stack()->pop();
            else shown->deleteLater();
        });
        *held = page;
        open(page, [] {});
    }
    void finish() {
        if (onDone_) onDone_();
    }

    OnboardingScreen& flow_;
    std::function<void()> onDone_;
    bool opened_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~InviteStep() override { *alive_ = false; }
};

}  // namespace

// --- the step bar ------------------------------------------------------------

class OnboardStepBar : public QWidget {
public:
    OnboardStepBar(OnboardingScreen& flow, QWidget* parent) : QWidget(parent), flow_(flow) {
        setMinimumHeight(56);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 12, 0);
        row->setSpacing(0);
        back_ = new kit::IconTap(kit::icons::chevronBack(), 26, ColourRole(VeskColors::text), q(l10n().commonBack()),
                                 [this] {
                                     if (flow_.position() >= 0.5) flow_.back();
                                 },
                                 this);
        back_->setObjectName("onboardingBack");
        row->addWidget(back_, 0, Qt::AlignVCenter);
        row->addSpacing(6);
        track_ = new kit::StepTrack(int(flow_.steps().size()), this);
        row->addWidget(track_, 1, Qt::AlignVCenter);
        row->addSpacing(14);
        counter_ = new kit::KitText(QString(), kit::monoFont(10, 500, 0.12), ColourRole(VeskColors::amberText), 1);
        counter_->setObjectName("onboardingCounter");
        counter_->setMinimumWidth(54);
        row->addWidget(counter_, 0, Qt::AlignVCenter);
        sync();
    }
    void sync() {
        const double x = flow_.position();
        const double shown = std::clamp(x, 0.0, 1.0);
        track_->setPosition(x);
        counter_->setText(flow_.counterText());
        back_->setVisible(shown > 0.01);
        track_->setVisible(shown > 0.01);
        counter_->setVisible(shown > 0.01);
        update();
    }
    kit::IconTap* back() const { return back_; }

private:
    OnboardingScreen& flow_;
    kit::IconTap* back_;
    kit::StepTrack* track_;
    kit::KitText* counter_;
};

// --- the flow ----------------------------------------------------------------

std::vector<OnboardStep> onboardingSteps(bool desk) {
    return {OnboardStep::welcome, OnboardStep::identity, OnboardStep::name, OnboardStep::route,
            desk ? OnboardStep::desk : OnboardStep::delivery, OnboardStep::invite};
}

std::vector<std::string> onboardingRoutes(bool skipDirect, bool balancedNow) {
    std::vector<std::string> routes{"private"};
    if (!skipDirect || balancedNow) routes.push_back("balanced");
    return routes;
}

OnboardingScreen::OnboardingScreen(OnboardingOps ops, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), ops_(std::move(ops)), onDone_(std::move(onDone)), steps_(onboardingSteps(ops_.desk)) {
    setObjectName("onboarding");
    setFocusPolicy(Qt::StrongFocus);
    column_ = new QWidget(this);
    auto* v = new QVBoxLayout(column_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    bar_ = new OnboardStepBar(*this, column_);
    v->addWidget(bar_);
    pos_.onChange([this] {
        bar_->sync();
        frames();
    });
    pos_.onDone([this] {
        if (std::lround(pos_.value()) == target_) reached(target_);
    });
    showStep(0);
    layOut();
    // A computer started to be linked opens the linking page over the welcome, once.
    if (ops_.desk && ops_.takeLinkNext && ops_.takeLinkNext()) {
        auto alive = alive_;
        motion::FrameClock::instance().afterFrame([this, alive] {
            if (!*alive || !isVisible() || !ops_.openLink) return;
            kit::haptic(kit::Haptic::selectionClick);
            ops_.openLink();
        });
    }
    // A new app language redraws the bar and the step shown, without its entrance.
    connect(&localeRevision(), &LocaleRevision::changed, this, [this](int) { relocalise(); });
}

void OnboardingScreen::relocalise() {
    auto* old = bar_;
    bar_ = new OnboardStepBar(*this, column_);
    delete column_->layout()->replaceWidget(old, bar_);
    old->hide();
    old->deleteLater();
    bar_->show();
    if (view_) showStep(view_->property("stepIndex").toInt(), true);
}

OnboardingScreen::~OnboardingScreen() {
    *alive_ = false;
    settleTimer_.stop();
    for (const auto& step : leaving_) delete step.data();
}

int OnboardingScreen::at() const { return int(std::lround(pos_.value())); }

QString OnboardingScreen::counterText() const {
    return QString::fromStdString(twoDigits(target_ + 1) + " / " + twoDigits(std::int64_t(steps_.size())));
}

void OnboardingScreen::next() { go(at() + 1); }

void OnboardingScreen::back() {
    if (at() - 1 < 0 || claimInFlight()) return;
    kit::haptic(kit::Haptic::selectionClick);
    go(at() - 1);
}

void OnboardingScreen::go(int index) {
    if (index < 0 || index >= int(steps_.size())) return;
    target_ = index;
    settleTimer_.stop();
    bar_->sync();
    if (motion::entranceOff(this)) {
        pos_.jumpTo(index);
        reached(index);
        return;
    }
    pos_.animateTo(index, kMove, motion::easeInOutCubic);
    showStep(index);
    auto alive = alive_;
    settleTimer_.start(kSettle, false, [this, alive, index] {
        if (!*alive) return;
        if (pos_.value() != index) {
            pos_.jumpTo(index);
            reached(index);
        }
    });
}

void OnboardingScreen::reached(int index) {
    if (index != page_) left_.insert(steps_[std::size_t(page_)]);
    page_ = index;
    target_ = index;
    settleTimer_.stop();
    showStep(index);
    dropFading();
    frames();
    bar_->sync();
}

void OnboardingScreen::dropFading() {
    if (!fading_) return;
    fading_->hide();
    fading_->setParent(nullptr);
    fading_->deleteLater();
    leaving_.emplace_back(fading_.data());
    fading_ = nullptr;
}

void OnboardingScreen::frames() {
    const double x = pos_.value();
    const double side = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    for (QWidget* w : {view_.data(), fading_.data()}) {
        if (!w) continue;
        const int i = w->property("stepIndex").toInt();
        const double d = std::clamp(std::abs(x - i), 0.0, 1.0);
        // The target appears once 70 % of the way in; the other is gone after 30 % out.
        const double shown = i == target_ ? motion::easeOut(std::clamp((0.7 - d) / 0.7, 0.0, 1.0))
                                          : 1 - motion::easeIn(std::clamp(d / 0.3, 0.0, 1.0));
        w->setAttribute(Qt::WA_TransparentForMouseEvents, d > 0.01);
        auto* effect = dynamic_cast<onboard::RiseEffect*>(w->graphicsEffect());
        if (d <= 0.001 && shown >= 1) {
            if (effect) w->setGraphicsEffect(nullptr);
            continue;
        }
        if (!effect) {
            effect = new onboard::RiseEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->set(shown, 0, (i - x) * 28 * side);
    }
}

void OnboardingScreen::showStep(int index, bool again) {
    if (!again && view_ && view_->property("stepIndex").toInt() == index) return;
    const OnboardStep step = steps_[std::size_t(index)];
    const bool focusHere = !view_ || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
    if (view_) {
        if (pos_.running() && !again) {
            // It fades out where it stands while the next one fades in.
            dropFading();
            fading_ = view_;
            const QRect at = fading_->geometry();
            column_->layout()->removeWidget(fading_);
            fading_->setGeometry(at);
            fading_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        } else {
            // Out of the tree at once; deleted once its own events end.
            view_->hide();
            view_->setParent(nullptr);
            view_->deleteLater();
            leaving_.emplace_back(view_.data());
        }
    }
    view_ = makeStep(step, !again && left_.count(step) == 0);
    view_->setProperty("stepIndex", index);
    static_cast<QVBoxLayout*>(column_->layout())->insertWidget(1, view_, 1);
    view_->show();
    frames();
    if (auto* page = dynamic_cast<StepPage*>(view_.data()); page && page->firstFocus() && focusHere)
        page->firstFocus()->setFocus(Qt::OtherFocusReason);
}

QWidget* OnboardingScreen::makeStep(OnboardStep step, bool fresh) {
    switch (step) {
        case OnboardStep::welcome: return welcomeStep(*this, fresh, column_);
        case OnboardStep::identity: return new IdentityStep(*this, fresh, column_);
        case OnboardStep::name: return new NameStep(*this, column_);
        case OnboardStep::route: return new RouteStep(*this, column_);
        case OnboardStep::delivery: return new DeliveryStep(*this, column_);
        case OnboardStep::desk: return new DeskStep(*this, column_);
        case OnboardStep::invite: return new InviteStep(*this, onDone_, column_);
    }
    return new QWidget(column_);
}

void OnboardingScreen::keyPressEvent(QKeyEvent* e) {
    const bool backKey = e->key() == Qt::Key_Escape || (e->key() == Qt::Key_Left && (e->modifiers() & Qt::AltModifier));
    if (backKey && page_ > 0) {
        back();
        return;
    }
    QWidget::keyPressEvent(e);
}

void OnboardingScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::ink());
}

void OnboardingScreen::resizeEvent(QResizeEvent*) { layOut(); }

void OnboardingScreen::layOut() {
    if (!ops_.desk) {
        column_->setGeometry(rect());
        return;
    }
    const int w = std::min(width(), kDeskColumn);
    column_->setGeometry((width() - w) / 2, 0, w, height());
}

}  // namespace zenfa

namespace zenfa {

QWidget* makeOnboarding(QWidget* parent, OnboardingOps ops) {
    auto mark = ops.markOnboarded;
    return new OnboardingScreen(std::move(ops), [mark] {
        if (mark) runDetached(mark());
    }, parent);
}

QWidget* makeOnboarding(QWidget* parent) {
    AppState* state = AppState::global();
    if (!state) return new QWidget(parent);
    return makeOnboarding(parent, onboardingOpsFor(*state));
}

}  // namespace zenfa
