#include "screens/home/people_section.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "screens/home/person_sheet.h"
#include "widgets/kit/banners.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/marks.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

std::string_view peopleErrorName(PeopleError e) {
    switch (e) {
    case PeopleError::none: return "none";
    case PeopleError::offline: return "offline";
    case PeopleError::busy: return "busy";
    case PeopleError::unreachable: return "unreachable";
    }
    return "none";
}

std::string peopleViewKey(const PeopleView& v) {
    if (!v.asked) return "ask";
    const bool failed = v.error != PeopleError::none;
    if (!v.offline || (!v.busy && !failed)) {
        if (v.busy) return v.slow ? "slow" : "busy";
        if (failed || v.found.empty()) return "msg" + std::string(peopleErrorName(v.error));
        return "people" + std::to_string(v.found.size());
    }
    return "needs-tor";
}

namespace {

const QStringList kPersonGlyph{"M12 12a4 4 0 1 0 0-8a4 4 0 1 0 0 8", "M5 20a7 7 0 0 1 14 0"};

QString errorText(PeopleError e) {
    const auto& t = l10n();
    switch (e) {
    case PeopleError::offline: return q(t.searchPeopleOffline());
    case PeopleError::busy: return q(t.searchPeopleBusy());
    case PeopleError::unreachable: return q(t.searchPeopleUnreachable());
    case PeopleError::none: break;
    }
    return q(t.searchPeopleNone());
}

// The card that starts a lookup of the typed query.
class AskCard : public kit::PressScale {
public:
    explicit AskCard(const QString& text) : text_(text) {
        setObjectName("peopleAsk");
        setScaleFactor(0.98);
        setRingRadius(14);
        setLabel(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(56);
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(VeskColors::line(), 1));
        p.setBrush(VeskColors::surface2());
        p.drawRoundedRect(box, 14, 14);
        const double gx = rtl ? width() - 14 - 22 : 14;
        kit::paintStrokeIcon(p, QRectF(gx, (height() - 22) / 2.0, 22, 22), kPersonGlyph, VeskColors::amber(), 1.7);
        const double cx = rtl ? 12 : width() - 12 - 16;
        kit::paintStrokeIcon(p, QRectF(cx, (height() - 16) / 2.0, 16, 16), kit::icons::chevronForward(),
                             VeskColors::text3(), 1.8, rtl);
        const double textL = rtl ? 12 + 16 + 8 : 14 + 22 + 12;
        const double textW = width() - (14 + 22 + 12) - (12 + 16 + 8);
        kit::drawText(p, QRectF(textL, 0, textW, height()), text_, VeskType::sans({.size = 13.5, .weight = 500}).font(),
                      VeskColors::text(), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), 2);
    }

private:
    QString text_;
};

// One found handle: its seal, "@handle" with the tick when verified, the name and the bio.
class PersonRow : public kit::PressScale {
public:
    explicit PersonRow(const PublicHandle& h) : h_(h) {
        setObjectName(q("person_" + h.handle));
        setScaleFactor(0.98);
        setRingRadius(12);
        QString label = q("@" + h.handle);
        if (!h.name.empty()) label += ", " + q(h.name);
        setLabel(label);
        seal_ = new HandleSeal(q(h.handle), 42, this);
        if (h.verified) tick_ = new VerifiedTick(14, this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(10 + std::max(42.0, 20.0 + 18 * ((h.name.empty() ? 0 : 1) + (h.bio.empty() ? 0 : 1))) + 10));
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        seal_->move(rtl ? width() - 8 - 42 : 8, 10);
        if (tick_) {
            const double w = kit::textWidth(handleText(), handleFont());
            const double x = rtl ? width() - textLeft() - w - 6 - 14 : textLeft() + w + 6;
            tick_->move(int(std::clamp(x, 0.0, double(width() - 14))), 10 + 3);
        }
    }
    void paintContent(QPainter& p) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double w = width() - textLeft() - 8 - (tick_ ? 20 : 0);
        const double x = rtl ? width() - textLeft() - w : textLeft();
        double y = 10;
        kit::drawText(p, QRectF(x, y, w, 20), handleText(), handleFont(), VeskColors::text(),
                      Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
        y += 20;
        for (const std::string* line : {&h_.name, &h_.bio}) {
            if (line->empty()) continue;
            const QString text = q(*line);
            const auto dir = kit::writtenDir(text).value_or(rtl ? Qt::RightToLeft : Qt::LeftToRight);
            kit::drawText(p, QRectF(x, y, w, 18), text, VeskType::sans({.size = line == &h_.name ? 13.0 : 12.0}).font(),
                          line == &h_.name ? VeskColors::text2() : VeskColors::text3(),
                          Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
            y += 18;
        }
    }

private:
    double textLeft() const { return 8 + 42 + 12; }
    QString handleText() const { return q(ltr("@" + h_.handle)); }
    static QFont handleFont() { return VeskType::sans({.size = 14.5, .weight = 600}).font(); }
    PublicHandle h_;
    HandleSeal* seal_;
    VerifiedTick* tick_ = nullptr;
};

// The Tor banner as one button: a tap adds a contact by code or link instead.
class NeedsTor : public kit::PressScale {
public:
    NeedsTor() {
        setObjectName("peopleNeedsTor");
        setScaleFactor(0.98);
        setRingRadius(14);
        setLabel(q(l10n().handleSearchNeedsTor()));
        setRole(QAccessible::Button);
        banner_ = new kit::NoticeBanner({.glyph = kit::NoticeGlyph::link, .text = q(l10n().handleSearchNeedsTor()),
                                         .tone = VeskColors::yellow, .textColor = ColourRole(VeskColors::warnText)},
                                        this);
        banner_->setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return banner_->heightForWidth(w); }
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void resizeEvent(QResizeEvent*) override { banner_->setGeometry(rect()); }
    void paintContent(QPainter&) override {}

private:
    kit::NoticeBanner* banner_;
};

kit::KitText* sectionLabel(const QString& text, QWidget* parent) {
    auto* l = new kit::KitText(text.toUpper(), VeskType::mono(11, {.letter = 0.14, .weight = 500}).font(),
                               VeskColors::text3, 1, 0, Qt::AlignLeft, parent);
    return l;
}

}  // namespace

// The view of the section: the shown body on top, the one it replaced
// drawn under it as a picture while it fades out (200 ms); the box's height
// eases from the old view's to the new one's (240 ms, from the top).
class PeopleSection::FadeBox : public QWidget {
public:
    explicit FadeBox(QWidget* parent) : QWidget(parent) {
        t_.onChange([this] {
            if (effect_) effect_->setOpacity(t_.value());
            update();
        });
        t_.onDone([this] { settle(); });
        h_.onChange([this] { updateGeometry(); });
        h_.onDone([this] { updateGeometry(); });
    }
    void setBody(QWidget* body, bool fade) {
        fade = fade && body_ && !motion::motionStill() && isVisible();
        const double from = body_ ? easedHeight(width()) : 0;
        if (fade) {
            old_ = body_->grab();
            oldHeight_ = body_->height();
        }
        if (body_) {
            body_->hide();
            body_->deleteLater();  // a tap of the old view may still be on the stack
        }
        body_ = body;
        body_->setParent(this);
        if (fade) {
            effect_ = new QGraphicsOpacityEffect(body_);
            effect_->setOpacity(0);
            body_->setGraphicsEffect(effect_);
            t_.run(0, 1, Millis{200});
            from_ = from;
            h_.run(0, 1, Millis{240}, motion::easeOutCubic);
        } else {
            t_.jumpTo(1);
            h_.jumpTo(1);
            settle();
        }
        body_->show();
        layBody();
        updateGeometry();
    }
    double shown() const { return body_ ? t_.value() : 0; }
    double leaving() const { return old_.isNull() ? 0 : 1 - t_.value(); }
    // At rest the box measures as its body does; while easing, its heights
    // run from the old view's to the new one's.
    bool hasHeightForWidth() const override { return body_ && body_->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return body_ ? eased(body_->heightForWidth(w)) : 0; }
    QSize sizeHint() const override {
        if (!body_) return {};
        const QSize h = body_->sizeHint();
        return QSize(h.width(), eased(h.height()));
    }
    QSize minimumSizeHint() const override {
        if (!body_) return {};
        const QSize h = body_->minimumSizeHint();
        return QSize(h.width(), eased(h.height()));
    }

protected:
    void resizeEvent(QResizeEvent*) override { layBody(); }
    void paintEvent(QPaintEvent*) override {
        if (old_.isNull()) return;
        QPainter p(this);
        p.setClipRect(rect());
        p.setOpacity(leaving());
        p.drawPixmap(QPoint(0, 0), old_);
    }

private:
    int bodyHeight(int w) const {
        if (!body_) return 0;
        return body_->hasHeightForWidth() ? body_->heightForWidth(w) : body_->sizeHint().height();
    }
    double easedHeight(int w) const { return body_ ? eased(bodyHeight(std::max(1, w))) : 0; }
    int eased(int to) const {
        if (!h_.running()) return to;
        return int(std::ceil(from_ + (to - from_) * h_.value()));
    }
    void layBody() {
        if (body_) body_->setGeometry(0, 0, width(), bodyHeight(std::max(1, width())));
    }
    void settle() {
        if (body_ && effect_) body_->setGraphicsEffect(nullptr);  // deletes the effect
        effect_ = nullptr;
        old_ = QPixmap();
        update();
        updateGeometry();
    }

    QPointer<QWidget> body_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    QPixmap old_;
    int oldHeight_ = 0;
    motion::Motion t_{1.0};
    motion::Motion h_{1.0};
    double from_ = 0;
};

PeopleSection::PeopleSection(const PeopleView& view, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("peopleSection");
    const auto& t = l10n();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addSpacing(8);
    column->addWidget(sectionLabel(q(t.searchPeople()), this));
    // The first view shows at once, at its height.
    box_ = new FadeBox(this);
    key_ = peopleViewKey(view);
    box_->setBody(makeBody(view), false);
    column->addWidget(box_);
    auto* foot = new kit::KitText(q(t.searchPeopleLine()), VeskType::mono(10, {.letter = 0.04}).font(),
                                  VeskColors::text3, 3, 1.4, Qt::AlignLeft, this);
    column->addWidget(foot);
}

void PeopleSection::setView(const PeopleView& view) {
    const std::string key = peopleViewKey(view);
    const bool swap = key != key_;
    key_ = key;
    taps_.clear();
    box_->setBody(makeBody(view), swap);
}

double PeopleSection::shownOpacity() const { return box_->shown(); }
double PeopleSection::leavingOpacity() const { return box_->leaving(); }

QWidget* PeopleSection::makeBody(const PeopleView& view) {
    const auto& t = l10n();
    auto* body = new QWidget;
    body->setObjectName(q("people_" + key_));
    auto* inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(2);
    if (key_ == "ask") {
        auto* card = new AskCard(q(t.searchPeopleAsk(view.query)));
        card->setTap([ask = actions_.ask] {
            kit::haptic(kit::Haptic::selectionClick);
            if (ask) ask();
        });
        inner->addWidget(card);
        taps_.push_back(card);
    } else if (key_ == "busy" || key_ == "slow") {
        auto* bar = new kit::VeskBar({.height = 3});
        inner->addWidget(bar);
        if (view.slow) {
            // The text's own break, as a line separator the text layout keeps.
            QString still = q(t.handleStillReaching());
            still.replace('\n', QChar::LineSeparator);
            auto* line = new kit::KitText(still, VeskType::sans({.size = 12.5}).font(),
                                          VeskColors::text2, 3, 1.4, Qt::AlignLeft, body);
            line->setObjectName("peopleSlow");
            inner->addSpacing(8);
            inner->addWidget(line);
        }
    } else if (key_.starts_with("msg")) {
        auto* line = new kit::KitText(errorText(view.error), VeskType::sans({.size = 13}).font(), VeskColors::text2, 3,
                                      1.4, Qt::AlignLeft, body);
        line->setObjectName("peopleMessage");
        inner->addSpacing(4);
        inner->addWidget(line);
        inner->addSpacing(4);
    } else if (key_.starts_with("people")) {
        for (const PublicHandle& h : view.found) {
            auto* row = new PersonRow(h);
            row->setTap([open = actions_.openPerson, h] {
                if (open) open(h);
            });
            inner->addWidget(row);
            taps_.push_back(row);
        }
    } else {
        auto* banner = new NeedsTor;
        banner->setTap([add = actions_.addContact] {
            if (add) add();
        });
        inner->addWidget(banner);
        taps_.push_back(banner);
    }
    return body;
}

}  // namespace zenfa::home
