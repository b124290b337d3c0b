#include "screens/identity/pair_views.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "app/contacts/pair_code_runs.h"
#include "app/lock/within.h"
#include "core/runtime/trace.h"
#include "l10n/desk_words.h"
#include "l10n/l10n.h"
#include "l10n/numbers.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/code_field.h"
#include "widgets/kit/controls.h"
#include "widgets/kit/face_swap.h"
#include "widgets/kit/home_card.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/switcher.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }


void noteFailure(std::exception_ptr e) { trace(failureNote("pair", "step not run", e)); }

kit::KitText* text(const QString& t, QFont font, ColourRole colour, Qt::Alignment align = Qt::AlignLeft) {
    return new kit::KitText(t, std::move(font), colour, 8, 1.45, align);
}

// A status line under the button: rose and heavier when warned, nothing when
// there is nothing to say. A new line rises in as the old one fades (220 ms)
// and the space it takes eases to the new line's height (260 ms); at once
// when motion is still. A breathing dot may stand before the text.
class StatusLine : public QWidget {
public:
    StatusLine(QFont plain, QFont warned, Qt::Alignment align, QWidget* parent = nullptr)
        : QWidget(parent), plain_(std::move(plain)), warned_(std::move(warned)), align_(align),
          swap_(motion::stillOr(Millis{220}), motion::easeOutCubic, motion::easeInCubic) {
        setObjectName("pairStatus");
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        dot_ = new kit::BreathDot(ColourRole(VeskColors::amber), 6, this);
        dot_->hide();
        swap_.onChange([this] { update(); });
        height_.onChange([this] { updateGeometry(); });
        swap_.set({}, QVariantList{QString(), false});
    }
    void set(const QString& line, bool warn, bool dot = false) {
        if (line == text_ && warn == warn_ && dot == dot_->isVisible()) return;
        const double before = width() > 0 ? heightForWidth(width()) : 0;
        text_ = line, warn_ = warn;
        dot_->setVisible(dot && !line.isEmpty());
        swap_.setDuration(motion::stillOr(Millis{220}));
        swap_.set(line + (warn ? "|w" : "|"), QVariantList{line, warn});
        from_ = before;
        if (motion::motionStill()) height_.jumpTo(1);
        else height_.run(0, 1, Millis{260}, motion::easeOutCubic);
        updateGeometry();
        update();
    }
    const QString& shown() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const double to = lineHeight(text_, warn_, w);
        return int(std::ceil(height_.running() ? from_ + (to - from_) * height_.value() : to));
    }
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 300)}; }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent*) override { dot_->move(0, 5); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF box = textBox(width());
        for (const auto& shownLine : swap_.shown()) {
            const QVariantList line = shownLine.entry->payload.toList();
            const QString words = line.value(0).toString();
            if (words.isEmpty()) continue;
            const bool warn = line.value(1).toBool();
            const QFont& font = warn ? warned_ : plain_;
            const double v = std::clamp(shownLine.value, 0.0, 1.0);
            p.save();
            p.setOpacity(v);
            p.translate(0, (1 - v) * 0.35 * lineHeight(words, warn, width()));
            kit::drawText(p, box, words, font, warn ? VeskColors::roseText() : VeskColors::text(), align_ | Qt::AlignTop,
                          kit::kAnyLines, 1.4);
            p.restore();
        }
    }

private:
    QRectF textBox(int w) const {
        const double lead = dot_->isVisible() ? 6 + 8 : 0;
        return QRectF(lead, 0, std::max(10.0, w - lead), 1e6);
    }
    double lineHeight(const QString& words, bool warn, int w) const {
        if (words.isEmpty()) return 0;
        return kit::textHeight(words, warn ? warned_ : plain_, textBox(w).width(), kit::kAnyLines, 1.4);
    }

    QFont plain_, warned_;
    Qt::Alignment align_;
    QString text_;
    bool warn_ = false;
    kit::BreathDot* dot_;
    motion::Switcher swap_;
    motion::Motion height_{1.0};
    double from_ = 0;
};

// The code's digits, each rising 10 px into place while it fades in, 28 ms
// after the one before it; a tap copies the code without its spaces.
class CodeDigits : public kit::PressScale {
public:
    CodeDigits(const std::string& code, double size, QWidget* parent) : PressScale(parent), size_(size) {
        code_ = QString::fromStdString(code);
        setLayoutDirection(Qt::LeftToRight);
        setScaleFactor(kit::style::kCardPress);
        setLabel(code_);
        setObjectName("pairDigits");
        const bool still = motion::motionStill();
        int k = 0;
        for (QChar c : code_) {
            if (c == ' ') continue;
            auto rise = std::make_unique<motion::Motion>(still ? 1.0 : 0.0);
            rise->onChange([this] { update(); });
            if (!still) {
                auto timer = std::make_unique<Timer>();
                timer->start(Millis{28 * k}, false, [m = rise.get()] { m->run(0, 1, Millis{300}); });
                timers_.push_back(std::move(timer));
            }
            rises_.push_back(std::move(rise));
            ++k;
        }
        setTap([this] {
            QString bare = code_;
            bare.remove(' ');
            copySensitive(bare);
            showVeskToast(this, q(l10n().pairCodePanelCodeCopied()));
        });
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(int(size_ * 1.5));
    }

protected:
    void paintContent(QPainter& p) override {
        const QFont font = kit::monoFont(size_, 600, 0.12);
        const QFontMetricsF m(font);
        double full = 0;
        for (QChar c : code_) full += c == ' ' ? 0.42 * size_ : m.horizontalAdvance(c) + 0.12 * size_;
        double x = (width() - full) / 2;
        const double base = (height() + m.ascent() - m.descent()) / 2;
        p.setFont(font);
        std::size_t k = 0;
        for (QChar c : code_) {
            if (c == ' ') {
                x += 0.42 * size_;
                continue;
            }
            const double v = std::clamp(rises_[k++]->value(), 0.0, 1.0);
            QColor ink = VeskColors::amberText();
            ink.setAlphaF(ink.alphaF() * v);
            p.setPen(ink);
            p.drawText(QPointF(x, base + (1 - motion::houseCurve(v)) * 10), QString(c));
            x += m.horizontalAdvance(c) + 0.12 * size_;
        }
    }

private:
    QString code_;
    double size_;
    std::vector<std::unique_ptr<motion::Motion>> rises_;
    std::vector<std::unique_ptr<Timer>> timers_;
};

// A plain column of a face.
QVBoxLayout* column(QWidget* face) {
    auto* v = new QVBoxLayout(face);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    return v;
}

bool busyRun(const PairRun* run) {
    return run && (run->phase() == PairPhase::making || run->phase() == PairPhase::adding);
}

bool matchedRun(const PairRun* run) {
    return run && run->peer() && (run->phase() == PairPhase::matched || run->phase() == PairPhase::adding);
}

// The idle face of the panel: the offer to make a code and the run's line.
class IdleFace : public QWidget {
public:
    IdleFace(bool inlineForm, std::function<void()> make, QWidget* parent = nullptr)
        : QWidget(parent), inline_(inlineForm), make_(std::move(make)) {
        v_ = column(this);
        if (!inline_) {
            v_->addWidget(text(q(l10n().pairCodePanelReadEightDigitsOut()), kit::sansFont(13.5),
                               ColourRole(VeskColors::text)));
            v_->addSpacing(22);
        }
        slot_ = v_->count();
        status_ = new StatusLine(kit::monoFont(10.5, 500), kit::sansFont(12.5, 600), Qt::AlignHCenter);
        v_->addSpacing(10);
        v_->addWidget(status_);
        // Inside the add-contacts card the card itself says this just below.
        if (!inline_) {
            v_->addSpacing(14);
            v_->addWidget(text(q(DeskWords(l10n()).pairCodeBothNeed06Shown()), kit::sansFont(12),
                               ColourRole(VeskColors::text2), Qt::AlignHCenter));
        }
        setBusy(false);
    }
    void setBusy(bool busy) {
        if (button_ && busy == busy_) return;
        busy_ = busy;
        const QString label = q(busy ? l10n().pairCodePanelWorking() : l10n().pairCodePanelOrMakeACode());
        QWidget* next;
        if (inline_) {
            next = new kit::VeskGhostButton(label, busy ? kit::PressScale::Action{} : make_);
        } else {
            auto* primary = new kit::VeskPrimaryButton(label, make_);
            primary->setBusy(busy);
            next = primary;
        }
        next->setObjectName("pairMake");
        if (button_) {
            delete v_->replaceWidget(button_, next);
            button_->deleteLater();
        } else {
            v_->insertWidget(slot_, next);
        }
        button_ = next;
    }
    StatusLine* status() const { return status_; }

private:
    bool inline_;
    std::function<void()> make_;
    QVBoxLayout* v_;
    int slot_ = 0;
    QWidget* button_ = nullptr;
    bool busy_ = false;
    StatusLine* status_;
};

// The live face: the digits, the countdown and what the other side does.
class LiveFace : public QWidget {
public:
    explicit LiveFace(const std::string& code, QWidget* parent = nullptr) : QWidget(parent) {
        auto* v = column(this);
        v->addWidget(new CodeDigits(code, 38, this));
        v->addSpacing(14);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addStretch(1);
        row->addWidget(new kit::BreathDot(ColourRole(VeskColors::amber), 6), 0, Qt::AlignVCenter);
        countdown_ = new kit::KitText({}, kit::monoFont(11, 500), ColourRole(VeskColors::text2), 1);
        countdown_->setObjectName("pairCountdown");
        row->addWidget(countdown_);
        row->addStretch(1);
        v->addLayout(row);
        v->addSpacing(12);
        v->addWidget(text(q(l10n().pairCodePanelTheyOpenZenfaEight()), kit::sansFont(12.5),
                          ColourRole(VeskColors::text2), Qt::AlignHCenter));
        v->addSpacing(12);
        status_ = new StatusLine(kit::sansFont(12.5), kit::sansFont(13, 600), Qt::AlignHCenter);
        v->addWidget(status_);
    }
    void setLeft(std::int64_t seconds) {
        countdown_->setText(q(l10n().pairCodePanelBurnsIn(whole(seconds / 60), twoDigits(seconds % 60))));
        countdown_->setMinimumWidth(countdown_->sizeHint().width());
    }
    kit::KitText* countdown() const { return countdown_; }
    StatusLine* status() const { return status_; }

private:
    kit::KitText* countdown_;
    StatusLine* status_;
};

}  // namespace

std::string pairLineText(PairLine line, bool panel, const std::optional<std::string>& torLine) {
    const AppLocalizations& t = l10n();
    switch (line) {
    case PairLine::none: return {};
    case PairLine::making: return std::string(t.pairCodePanelPuttingYourInviteIn());
    case PairLine::inviteNotReady: return std::string(t.pairCodePanelYourInviteIsNot());
    case PairLine::unreached:
        return torLine && !torLine->empty() ? *torLine : std::string(t.pairCodeUnreached());
    case PairLine::failed: return std::string(t.pairCodeFailed());
    case PairLine::looking: return std::string(t.myZenfaLooking());
    case PairLine::nothingYet: return std::string(t.pairCodeNothingThereYetTrying());
    case PairLine::nothingAtCode: return std::string(t.pairCodeNothingAtThatCode());
    case PairLine::waiting: return panel ? std::string() : std::string(t.pairCodeWaitingForThem());
    case PairLine::stillWaiting: return std::string(t.pairCodeStillWaiting());
    case PairLine::wrongTyped: return std::string(t.pairCodePanelWrongTyped());
    case PairLine::threeWrong: return std::string(t.pairCodePanelThreeWrong());
    case PairLine::burned: return std::string(t.pairCodePanelBurned());
    case PairLine::ranOut: return std::string(t.pairCodeRanOut());
    case PairLine::tooManyTries: return std::string(t.pairCodeTooManyTries());
    case PairLine::unanswered: return std::string(t.pairCodeUnanswered());
    case PairLine::oldCode: return std::string(DeskWords(t).pairCodeOldCodeShown());
    case PairLine::eightDigits: return std::string(t.pairCodeEightDigits());
    case PairLine::notAdded: return std::string(panel ? t.pairCodePanelNotAdded() : t.pairCodeNotAdded());
    }
    return {};
}

// ---- the match card

PairMatched::PairMatched(const std::string& peerId, std::function<void()> onAdd, std::function<void()> onNotThem,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName("pairMatched");
    auto* v = column(this);
    v->setContentsMargins(22, 26, 22, 16);
    auto* avatar = new kit::ZenfaAvatar(QString::fromStdString(peerId), 64);
    v->addWidget(avatar, 0, Qt::AlignHCenter);
    v->addSpacing(12);
    auto* id = text(QString::fromStdString(peerId), kit::monoFont(15, 600, 0.02), ColourRole(VeskColors::text),
                    Qt::AlignHCenter);
    id->setLayoutDirection(Qt::LeftToRight);
    v->addWidget(id);
    v->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(new kit::StrokeIcon(kit::icons::checkCircle(), 16, ColourRole(VeskColors::green), kit::style::kIconStroke, false), 0, Qt::AlignVCenter);
    row->addWidget(new kit::KitText(q(l10n().pairCodeMatched()), kit::sansFont(13.5), ColourRole(VeskColors::text), 2));
    row->addStretch(1);
    v->addLayout(row);
    v->addSpacing(22);
    add_ = new kit::VeskPrimaryButton(q(l10n().commonAdd()), std::move(onAdd));
    add_->setObjectName("pairAdd");
    v->addWidget(add_);
    v->addSpacing(4);
    auto* notThem = new kit::VeskGhostButton(q(l10n().pairCodeNotThem()),
                                             [this, refuse = std::move(onNotThem)] {
                                                 if (!busy_ && refuse) refuse();
                                             },
                                             true);
    notThem->setObjectName("pairNotThem");
    v->addWidget(notThem);
}

void PairMatched::setBusy(bool busy) {
    busy_ = busy;
    add_->setBusy(busy);
}

void PairMatched::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VeskColors::line(), 1));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// ---- the panel

PairCodePanel::PairCodePanel(Sources sources, bool inlineForm, std::function<void(const std::string&)> onAdded,
                             QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), inline_(inlineForm), onAdded_(std::move(onAdded)) {
    setObjectName("pairCodePanel");
    auto* v = column(this);
    faces_ = new kit::FaceSwap(this);
    v->addWidget(faces_);
    sync(true);
    rebuild();
    connect(sources_.codes, &PairCodes::changed, this, [this] { sync(false); });
}

PairCodePanel::~PairCodePanel() {
    *alive_ = false;
    clock_.stop();
    // The run goes on in the holder: only the listening ends.
    disconnect(runLink_);
}

void PairCodePanel::follow(PairRun* run) {
    disconnect(runLink_);
    run_ = run;
    misses_ = run ? run->wrong() : 0;
    if (run) runLink_ = connect(run, &PairRun::changed, this, [this] { changed(); });
}

void PairCodePanel::sync(bool first) {
    const std::string box = sources_.box ? sources_.box() : std::string();
    PairRun* run = sources_.codes->of(box);
    if (first && run && run->phase() == PairPhase::ended && run->endSeen) {
        sources_.codes->drop(box);
        run = nullptr;
    }
    if (run != run_) follow(run);
    ticking();
    if (!first) rebuild();
}

void PairCodePanel::ticking() {
    if (run_ && run_->phase() == PairPhase::live) {
        if (!clock_.isActive()) clock_.start(Millis{1000}, true, [this] { rebuild(); });
    } else {
        clock_.stop();
    }
}

namespace {
// Two panels may show one run (the add-contacts card under the page): the
// device taps once for each thing that happens, from whichever hears it first.
bool firstToFeel(PairRun* run, const char* key, qint64 mark) {
    if (run->property(key).toLongLong() >= mark) return false;
    run->setProperty(key, mark);
    return true;
}
}  // namespace

void PairCodePanel::changed() {
    if (!run_) return;
    if (run_->wrong() > misses_) {
        misses_ = run_->wrong();
        if (firstToFeel(run_, "pairWrongFelt", misses_)) kit::haptic(kit::Haptic::mediumImpact);
    }
    const bool matched = run_->phase() == PairPhase::matched;
    if (matched && !run_->property("pairMatchFelt").toBool()) kit::haptic(kit::Haptic::lightImpact);
    run_->setProperty("pairMatchFelt", matched);
    if (run_->phase() != PairPhase::added) {
        ticking();
        rebuild();
        return;
    }
    // Another panel showing the same code may have taken the addition first.
    const std::string box = sources_.box ? sources_.box() : std::string();
    if (sources_.codes->of(box) != run_) return;
    kit::haptic(kit::Haptic::lightImpact);
    const std::string said = run_->added();
    sources_.codes->drop(box);
    if (!said.empty()) showVeskToast(this, QString::fromStdString(said));
    if (onAdded_) onAdded_(said);
}

QCoro::Task<void> PairCodePanel::make() {
    if (run_ && (run_->phase() == PairPhase::making || run_->phase() == PairPhase::adding ||
                 run_->phase() == PairPhase::live))
        co_return;
    kit::haptic(kit::Haptic::selectionClick);
    PairRun& run = sources_.codes->begin(sources_.box ? sources_.box() : std::string(), sources_.ports.hooks());
    co_await run.start();
}

QString PairCodePanel::statusText() const {
    const std::optional<std::string> tor =
        sources_.ports.torWaitLine ? sources_.ports.torWaitLine() : std::optional<std::string>();
    if (!run_) return {};
    if (run_->phase() == PairPhase::ended && !run_->added().empty()) return QString::fromStdString(run_->added());
    return QString::fromStdString(pairLineText(run_->line(), true, tor));
}

QString PairCodePanel::countdownText() const {
    const auto* live = dynamic_cast<LiveFace*>(faces_->face());
    return live ? live->countdown()->text() : QString();
}

void PairCodePanel::rebuild() {
    PairRun* run = run_;
    const QString key = !run                                 ? "idle"
                        : run->phase() == PairPhase::live    ? "live"
                        : matchedRun(run)                    ? "matched"
                                                             : "idle";
    if (key != faceKey_) {
        faceKey_ = key;
        if (key == "live") {
            faces_->setFace(new LiveFace(run->code()));
        } else if (key == "matched") {
            QPointer<PairRun> held(run);
            faces_->setFace(new PairMatched(
                run->peer()->id,
                [held] {
                    if (held) runDetached(held->confirm(), noteFailure);
                },
                [held] {
                    if (held) held->notThem();
                }));
        } else {
            auto alive = alive_;
            faces_->setFace(new IdleFace(inline_, [this, alive] {
                if (*alive) runDetached(make(), noteFailure);
            }));
        }
    }
    if (auto* idle = dynamic_cast<IdleFace*>(faces_->face())) {
        if (run && run->phase() == PairPhase::ended) run->endSeen = true;
        idle->setBusy(busyRun(run));
        idle->status()->set(statusText(), run && run->warn());
    } else if (auto* live = dynamic_cast<LiveFace*>(faces_->face())) {
        live->setLeft(PairCodes::left(*run));
        live->status()->set(statusText(), run->warn());
    } else if (auto* matched = dynamic_cast<PairMatched*>(faces_->face())) {
        matched->setBusy(run->phase() == PairPhase::adding);
    }
    faces_->updateGeometry();
}

// ---- the entry

namespace {

// The entry face: the explanation, the field, the button and the status.
class EntryFace : public QWidget {
public:
    EntryFace(kit::CodeField* field, std::function<void()> join, QWidget* parent = nullptr) : QWidget(parent) {
        auto* v = column(this);
        v->addWidget(text(q(l10n().pairCodeTypeTheEightDigits()), kit::sansFont(13.5), ColourRole(VeskColors::text)));
        v->addSpacing(20);
        v->addWidget(field);
        v->addSpacing(16);
        add_ = new kit::VeskPrimaryButton(q(l10n().pairCodeAddThem()), std::move(join));
        add_->setObjectName("pairJoinAdd");
        v->addWidget(add_);
        v->addSpacing(16);
        status_ = new StatusLine(kit::sansFont(13), kit::sansFont(13, 600), Qt::AlignLeft);
        v->addWidget(status_);
        v->addSpacing(18);
        v->addWidget(text(q(DeskWords(l10n()).pairCodeBothNeed06Shown()), kit::sansFont(12),
                          ColourRole(VeskColors::text2), Qt::AlignHCenter));
    }
    void setBusy(bool busy) {
        add_->setLabel(q(busy ? l10n().myZenfaLooking() : l10n().pairCodeAddThem()));
        add_->setBusy(busy);
    }
    StatusLine* status() const { return status_; }

private:
    kit::VeskPrimaryButton* add_;
    StatusLine* status_;
};

}  // namespace

PairJoin::PairJoin(MakeRun makeRun, PairPorts ports, std::function<void(const std::string&)> onAdded,
                   QWidget* parent)
    : QWidget(parent), makeRun_(std::move(makeRun)), ports_(std::move(ports)), onAdded_(std::move(onAdded)) {
    setObjectName("pairJoin");
    auto* v = column(this);
    v->setContentsMargins(24, 28, 24, 24);
    faces_ = new kit::FaceSwap(this);
    v->addWidget(faces_);
    v->addStretch(1);
    rebuild();
}

PairJoin::~PairJoin() {
    *alive_ = false;
    // The run belongs to the view: closing it cancels the pairing.
    if (run_) {
        run_->disconnect(this);
        run_->dispose();
    }
}

bool PairJoin::busy() const {
    return run_ && (run_->phase() == PairPhase::making || run_->phase() == PairPhase::live);
}

QString PairJoin::statusText() const {
    const std::optional<std::string> tor = ports_.torWaitLine ? ports_.torWaitLine() : std::optional<std::string>();
    if (busy()) return QString::fromStdString(pairLineText(run_->line(), false, tor));
    if (!note_.empty()) return QString::fromStdString(note_);
    return QString::fromStdString(pairLineText(line_, false, tor));
}

void PairJoin::nudge() {
    kit::haptic(kit::Haptic::mediumImpact);
    if (field_) field_->nudge();
}

QCoro::Task<void> PairJoin::join() {
    if (run_ && (run_->phase() == PairPhase::making || run_->phase() == PairPhase::adding ||
                 run_->phase() == PairPhase::live || run_->phase() == PairPhase::matched))
        co_return;
    const std::string typed = field_ ? field_->text().toStdString() : std::string();
    const auto digits = pairDigits(typed);
    if (pairOldCode(typed) || !digits || digits->size() != 8) {
        line_ = pairOldCode(typed) ? PairLine::oldCode : PairLine::eightDigits;
        note_.clear();
        warn_ = true;
        rebuild();
        nudge();
        co_return;
    }
    if (run_) {
        run_->disconnect(this);
        run_->dispose();
        // Let go once the events in hand are done: its tasks may still hold it.
        run_.release()->deleteLater();
    }
    run_ = makeRun_();
    connect(run_.get(), &PairRun::changed, this, [this] { changed(); });
    line_ = PairLine::none;
    note_.clear();
    warn_ = false;
    rebuild();
    co_await run_->begin(typed);
}

QCoro::Task<void> PairJoin::notThem() {
    if (!run_) co_return;
    auto alive = alive_;
    run_->notThem();
    if (!*alive) co_return;
    if (field_) field_->setText({});
}

void PairJoin::changed() {
    if (!run_) return;
    const PairPhase phase = run_->phase();
    if (phase == PairPhase::added) {
        kit::haptic(kit::Haptic::lightImpact);
        if (onAdded_) onAdded_(run_->added());
        return;
    }
    if (phase == PairPhase::matched) kit::haptic(kit::Haptic::lightImpact);
    if (phase == PairPhase::ended) {
        if (run_->warn()) nudge();
        note_ = run_->added();
        line_ = run_->line();
        warn_ = run_->warn();
    }
    rebuild();
}

void PairJoin::rebuild() {
    const bool matched = matchedRun(run_.get());
    const QString key = matched ? "matched" : "entry";
    if (key != faceKey_) {
        faceKey_ = key;
        if (matched) {
            field_ = nullptr;
            auto alive = alive_;
            faces_->setFace(new PairMatched(
                run_->peer()->id,
                [this, alive] {
                    if (*alive && run_) runDetached(run_->confirm(), noteFailure);
                },
                [this, alive] {
                    if (*alive) runDetached(notThem(), noteFailure);
                }));
        } else {
            const QString kept = field_ ? field_->text() : QString();
            field_ = new kit::CodeField;
            field_->setObjectName("pairCodeField");
            field_->setText(kept);
            auto alive = alive_;
            auto joinNow = [this, alive] {
                if (*alive) runDetached(join(), noteFailure);
            };
            field_->setOnSubmit(joinNow);
            field_->setOnChanged([this] {
                if (line_ != PairLine::none || !note_.empty()) {
                    line_ = PairLine::none;
                    note_.clear();
                    warn_ = false;
                    rebuild();
                }
            });
            faces_->setFace(new EntryFace(field_, joinNow));
        }
    }
    if (auto* entry = dynamic_cast<EntryFace*>(faces_->face())) {
        const bool looking = busy();
        entry->setBusy(looking);
        field_->setEnabled(!looking);
        const bool warn = looking ? run_->warn() : warn_;
        field_->setWarned(warn);
        entry->status()->set(statusText(), warn, looking && run_->phase() == PairPhase::live && !warn);
    } else if (auto* card = dynamic_cast<PairMatched*>(faces_->face())) {
        card->setBusy(run_->phase() == PairPhase::adding);
    }
    faces_->updateGeometry();
}

}  // namespace zenfa
