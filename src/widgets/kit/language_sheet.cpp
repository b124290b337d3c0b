#include "widgets/kit/language_sheet.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "l10n/app_locale.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/language_row.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

QString sheetText(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

using NameGetter = std::string_view (AppLocalizations::*)() const;

struct LanguageMark {
    const char* code;
    NameGetter name;
    const char* glyph;
    bool italic;
};

const std::vector<LanguageMark>& languageMarks() {
    static const std::vector<LanguageMark> table{
        {"en", &AppLocalizations::languageNameEn, "&", true},
        {"de", &AppLocalizations::languageNameDe, "ß", false},
        {"fr", &AppLocalizations::languageNameFr, "ç", true},
        {"es", &AppLocalizations::languageNameEs, "ñ", true},
        {"pt", &AppLocalizations::languageNamePt, "ã", true},
        {"it", &AppLocalizations::languageNameIt, "è", true},
        {"pl", &AppLocalizations::languageNamePl, "ł", true},
        {"ru", &AppLocalizations::languageNameRu, "Я", true},
        {"uk", &AppLocalizations::languageNameUk, "ї", true},
        {"tr", &AppLocalizations::languageNameTr, "ş", true},
        {"zh", &AppLocalizations::languageNameZh, "简", false},
        {"zh_Hant", &AppLocalizations::languageNameZhHant, "繁", false},
        {"vi", &AppLocalizations::languageNameVi, "ư", true},
        {"id", &AppLocalizations::languageNameId, "ng", true},
        {"hi", &AppLocalizations::languageNameHi, "अ", false},
        {"fa", &AppLocalizations::languageNameFa, "پ", false},
        {"ar", &AppLocalizations::languageNameAr, "ض", false},
    };
    return table;
}

const LanguageMark* languageMarkOf(const std::string& code) {
    for (const auto& m : languageMarks())
        if (code == m.code) return &m;
    return nullptr;
}

const QStringList& matchPhoneIcon() {
    static const QStringList paths{"M8 2.5h8a2 2 0 0 1 2 2v15a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2v-15a2 2 0 0 1 2-2z",
                                   "M10.5 18.5h3"};
    return paths;
}
const QStringList& radioCheck() {
    static const QStringList paths{"M5 12.5l4.5 4.5l9.5-10"};
    return paths;
}

}  // namespace

QString languageNameHere(const std::string& code) {
    if (const LanguageMark* m = languageMarkOf(code)) return sheetText((l10n().*(m->name))());
    return QString::fromStdString(code);
}

QString languageValue() {
    if (languageSetting() == kSystemLanguage)
        return QString::fromStdString(DeskWords(l10n()).languageMatchPhoneValueShown(languageOwnName(systemLanguage())));
    return QString::fromStdString(languageOwnName(currentLanguage()));
}

std::vector<LanguageChoice> languageChoices() {
    std::vector<LanguageChoice> out;
    out.push_back({kSystemLanguage, sheetText(DeskWords(l10n()).languageMatchPhoneShown()),
                   QString::fromStdString(languageOwnName(systemLanguage()))});
    for (const std::string& code : availableLanguages()) {
        const QString own = QString::fromStdString(languageOwnName(code));
        const QString here = languageNameHere(code);
        std::optional<QString> sub;
        if (here.compare(own, Qt::CaseInsensitive) != 0) sub = here;
        out.push_back({code, own, sub});
    }
    return out;
}

// ---- the row ----

LanguageSheetRow::LanguageSheetRow(LanguageChoice choice, bool selected, const motion::Motion* entrance, int index,
                                   Action tap, QWidget* parent)
    : PressScale(parent), choice_(std::move(choice)), chosen_(selected), entrance_(entrance), index_(index),
      box_(selected ? 1.0 : 0.0), radio_(selected ? 1.0 : 0.0) {
    setObjectName(QString::fromStdString("language-" + choice_.value));
    setScaleFactor(style::kCardPress);
    setRingRadius(16);
    setRole(QAccessible::RadioButton);
    setLabel(choice_.subtitle ? choice_.title + ", " + *choice_.subtitle : choice_.title);
    setSelected(selected);
    setTap(std::move(tap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    box_.onChange([this] { update(); });
    radio_.onChange([this] { update(); });
}

QSize LanguageSheetRow::sizeHint() const { return QSize(320, 42 + 2 * 11); }

void LanguageSheetRow::setChosen(bool chosen) {
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    setSelected(chosen);
    box_.animateTo(chosen ? 1 : 0, motion::stillOr(Millis{200}), motion::easeOutCubic);
    radio_.animateTo(chosen ? 1 : 0, motion::stillOr(Millis{320}), motion::easeOutBack);
}

double LanguageSheetRow::drawnOpacity() const {
    if (!entrance_) return 1;
    const double begin = std::min(index_ * 0.045, 0.5);
    return motion::interval(begin, begin + 0.5, motion::easeOutCubic, entrance_->value());
}

void LanguageSheetRow::paintContent(QPainter& p) {
    const double t = drawnOpacity();
    if (t <= 0) return;
    p.save();
    p.setOpacity(p.opacity() * t);
    p.translate(0, (1 - t) * 10);
    const double s = std::clamp(box_.value(), 0.0, 1.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
    p.setPen(QPen(mix(VeskColors::line(), VeskColors::amber(), s), kHairline + (1.2 - kHairline) * s));
    p.setBrush(mix(VeskColors::surface(), withOpacity(VeskColors::amber(), 0.07), s));
    p.drawRoundedRect(r, 16, 16);

    const double pad = 11, tile = 42, gap = 14, radio = 24;
    const double mid = height() / 2.0;
    const QRectF tileBox(rtl ? width() - pad - tile : pad, mid - tile / 2, tile, tile);
    p.setPen(QPen(mix(VeskColors::line(), withOpacity(VeskColors::amber(), 0.35), s), kHairline + 0.5 * s));
    p.setBrush(mix(VeskColors::surface2(), withOpacity(VeskColors::amber(), 0.14), s));
    p.drawRoundedRect(tileBox.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    if (choice_.value == kSystemLanguage) {
        const QColor c = chosen_ ? VeskColors::amber() : VeskColors::text3();
        paintStrokeIcon(p, QRectF(tileBox.center().x() - 9.5, tileBox.center().y() - 9.5, 19, 19), matchPhoneIcon(), c, 1.5);
    } else {
        const LanguageMark* m = languageMarkOf(choice_.value);
        const QString glyph = m ? QString::fromUtf8(m->glyph) : QString::fromStdString(choice_.value);
        QFont f = serifFont(glyph.size() >= 4 ? 17 : 21, 500, m && m->italic);
        const QColor c = chosen_ ? VeskColors::amberText() : VeskColors::text();
        p.save();
        p.setLayoutDirection(Qt::LeftToRight);
        drawText(p, tileBox, glyph, f, c, Qt::AlignCenter, 1);
        p.restore();
    }

    // The radio: a ring, and the accent disc with its check growing in.
    const QRectF ring(rtl ? pad + 1 : width() - pad - radio + 1, mid - 11, 22, 22);
    p.setPen(QPen(mix(VeskColors::text3(), VeskColors::amber(), s), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring.adjusted(0.7, 0.7, -0.7, -0.7));
    const double k = std::max(0.0, radio_.value());
    if (k > 0.001) {
        p.save();
        p.translate(ring.center());
        p.scale(k, k);
        p.translate(-ring.center());
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::amber());
        p.drawEllipse(ring);
        paintStrokeIcon(p, QRectF(ring.center().x() - 7, ring.center().y() - 7, 14, 14), radioCheck(),
                        VeskColors::onAmber(), 2.2);
        p.restore();
    }

    const double textStart = rtl ? ring.right() + 10 : tileBox.right() + gap;
    const double textEnd = rtl ? tileBox.left() - gap : ring.left() - 10;
    const QRectF text(textStart, 0, std::max(0.0, textEnd - textStart), height());
    const Qt::Alignment side = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const QFont titleFont = sansFont(15, 600), subFont = sansFont(12.5);
    const double titleH = QFontMetricsF(titleFont).height();
    if (choice_.subtitle) {
        const double subH = QFontMetricsF(subFont).height();
        const double top = mid - (titleH + 2 + subH) / 2;
        drawText(p, QRectF(text.left(), top, text.width(), titleH), choice_.title, titleFont, VeskColors::text(),
                 side | Qt::AlignVCenter, 1);
        drawText(p, QRectF(text.left(), top + titleH + 2, text.width(), subH), *choice_.subtitle, subFont,
                 chosen_ ? VeskColors::amberText() : VeskColors::text2(), side | Qt::AlignVCenter, 1);
    } else {
        drawText(p, text, choice_.title, titleFont, VeskColors::text(), side | Qt::AlignVCenter, 1);
    }
    p.restore();
}

// ---- the sheet ----

namespace {

// Paints the fade over the list's edges in the sheet's own colour.
class ListEdgeFade : public QWidget {
public:
    ListEdgeFade(bool top, QWidget* parent) : QWidget(parent), top_(top) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        const QColor ground = VeskColors::surface2();
        g.setColorAt(top_ ? 0 : 1, ground);
        g.setColorAt(top_ ? 1 : 0, withOpacity(ground, 0));
        p.fillRect(rect(), g);
    }

private:
    bool top_;
};

}  // namespace

LanguageSheetBody::LanguageSheetBody(VeskSheet& sheet, bool fromSettings) : sheet_(sheet), picked_(languageSetting()) {
    setObjectName("language-sheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(0);
    column->addWidget(new SheetHandle);
    column->addSpacing(8);

    head_ = new QWidget;
    auto* head = new QHBoxLayout(head_);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(14);
    class Tile : public QWidget {
    public:
        Tile() { setFixedSize(38, 38); }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(VeskColors::amberSoft());
            p.drawRoundedRect(rect(), 12, 12);
            paintStrokeIcon(p, QRectF(9, 9, 20, 20), globeIcon(), VeskColors::amber(), 1.5);
        }
    };
    head->addWidget(new Tile, 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* title = new KitText(sheetText(l10n().languageTitle()), serifFont(22), VeskColors::text, 2, 1.2);
    title->setObjectName("language-title");
    title->setAccessibleDescription("heading");
    words->addWidget(title);
    auto* line = new KitText(sheetText(fromSettings ? l10n().languageRedrawLine() : l10n().languageLaterLine()), sansFont(13),
                             VeskColors::text2, 4, 1.4);
    line->setObjectName("language-line");
    words->addWidget(line);
    head->addLayout(words, 1);
    column->addWidget(head_);
    column->addSpacing(12);

    scroll_ = new QScrollArea;
    scroll_->setObjectName("language-list");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet("background: transparent;");
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 14, 0, 14);
    rows->setSpacing(0);
    const std::string opened = picked_;
    int index = 0;
    for (LanguageChoice& choice : languageChoices()) {
        const std::string value = choice.value;
        auto* row = new LanguageSheetRow(std::move(choice), value == opened, &in_, index, [this, value] { choose(value); },
                                         list);
        if (value == opened) opened_ = row;
        rows->addWidget(row);
        rows->addSpacing(index == 0 ? 14 : 8);
        rows_.push_back(row);
        ++index;
    }
    scroll_->setWidget(list);
    column->addWidget(scroll_, 1);
    auto* topFade = new ListEdgeFade(true, scroll_);
    auto* bottomFade = new ListEdgeFade(false, scroll_);
    topFade->setObjectName("fade-top");
    bottomFade->setObjectName("fade-bottom");
    class Follow : public QObject {
    public:
        Follow(QScrollArea* area, QWidget* top, QWidget* bottom) : QObject(area), area_(area), top_(top), bottom_(bottom) {
            area->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize || e->type() == QEvent::Show) {
                top_->setGeometry(0, 0, area_->width(), 14);
                bottom_->setGeometry(0, area_->height() - 14, area_->width(), 14);
                top_->raise();
                bottom_->raise();
            }
            return false;
        }

    private:
        QScrollArea* area_;
        QWidget* top_;
        QWidget* bottom_;
    };
    new Follow(scroll_, topFade, bottomFade);
    in_.onChange([this] {
        for (auto* row : rows_) row->update();
    });
    if (motion::entranceOff(&sheet_)) in_.jumpTo(1);
}

LanguageSheetBody::~LanguageSheetBody() { *alive_ = false; }

QSize LanguageSheetBody::sizeHint() const {
    int natural = 20 + 8 + head_->sizeHint().height() + 12 + 16;
    if (auto* list = scroll_->widget()) natural += list->sizeHint().height();
    const int ceiling = window() ? int(window()->height() * 0.9) : natural;
    return QSize(360, std::min(natural, ceiling));
}

void LanguageSheetBody::showEvent(QShowEvent*) {
    if (started_) return;
    started_ = true;
    auto alive = alive_;
    motion::FrameClock::instance().afterFrame([this, alive] {
        if (!*alive || !isVisible()) return;
        if (motion::entranceOff(this)) in_.jumpTo(1);
        else entrance_.play(this, in_, kEntrance);
        // The choice in force when the sheet opened, in the middle of the list.
        if (opened_) {
            QScrollBar* bar = scroll_->verticalScrollBar();
            const int centre = opened_->y() + opened_->height() / 2 - scroll_->viewport()->height() / 2;
            bar->setValue(std::clamp(centre, bar->minimum(), bar->maximum()));
        }
    });
}

void LanguageSheetBody::choose(const std::string& value) {
    if (busy_) return;
    busy_ = true;
    haptic(Haptic::selectionClick);
    picked_ = value;
    for (auto* row : rows_) row->setChosen(row->choice().value == value);
    const QVariant answer = QString::fromStdString(value);
    const Millis pause = motion::motionStill() ? Millis{0} : kPause;
    if (pause.count() == 0) {
        sheet_.closeWith(answer);
        return;
    }
    auto alive = alive_;
    pause_.start(pause, false, [this, alive, answer] {
        if (*alive && !sheet_.closing()) sheet_.closeWith(answer);
    });
}

VeskSheet* showLanguageSheet(QWidget* from, bool fromSettings, std::function<void(std::optional<std::string>)> answer) {
    VeskSheet::Options options;
    options.scroll = true;
    VeskSheet* sheet = showVeskSheet(from, [fromSettings](VeskSheet& sh) { return new LanguageSheetBody(sh, fromSettings); },
                                     options);
    // Content given to a sheet that is already up is shown by hand.
    if (sheet->content() && !sheet->content()->isVisible()) sheet->content()->show();
    sheet->onAnswer([answer = std::move(answer)](std::optional<QVariant> value) {
        if (!answer) return;
        if (value) answer(value->toString().toStdString());
        else answer(std::nullopt);
    });
    return sheet;
}

QCoro::Task<> pickLanguage(QWidget* from, bool fromSettings) {
    VeskSheet* sheet = showLanguageSheet(from, fromSettings);
    const std::optional<QVariant> answer = co_await sheetAnswer(sheet);
    if (!answer) co_return;
    const std::string value = answer->toString().toStdString();
    if (value.empty() || value == languageSetting()) co_return;
    co_await setAppLocale(value);
}

}  // namespace zenfa::kit
