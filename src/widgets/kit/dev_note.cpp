#include "widgets/kit/dev_note.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "l10n/l10n.h"
#include "widgets/kit/bar_controls.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {
namespace {

QString noteWords(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The box: 14 in at the sides, 4 above and 8 below; padded 13, 8, 6, 8.
constexpr int kNoteSide = 14, kNoteAbove = 4, kNoteBelow = 8;
constexpr int kNotePadStart = 13, kNotePadTop = 8, kNotePadEnd = 6, kNotePadBottom = 8;
constexpr int kNoteIcon = 17, kNoteIconGap = 10, kNotePillHigh = 32, kNoteInfoW = 36, kNoteInfoH = 32, kNoteWrapGap = 12;
constexpr double kNotePillText = 12.5, kNoteCheck = 15, kNoteCheckGap = 5;

QFont pillFont() { return sansFont(kNotePillText, 600); }

// The info mark in the amber.
class DevInfo : public PressScale {
public:
    DevInfo(Action tap, QWidget* parent) : PressScale(parent) {
        setFixedSize(kNoteInfoW, kNoteInfoH);
        setScaleFactor(style::kSmallPress);
        setRingRadius(8);
        setTap(std::move(tap));
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const double s = 18;
        paintStrokeIcon(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), icons::info(), VeskColors::amber(), 1.8);
    }
};

}  // namespace

DevPill::DevPill(bool anonymous, bool locked, Action tap, QWidget* parent)
    : PressScale(parent), anonymous_(anonymous), locked_(locked) {
    setScaleFactor(style::kSmallPress);
    setRingRadius(kNotePillHigh / 2.0);
    setLabel(text());
    setRole(QAccessible::CheckBox);
    setSelected(anonymous);
    // Locked, the pill takes no taps.
    setTap(locked ? Action() : std::move(tap));
    setEnabled(!locked);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString DevPill::text() const { return noteWords(anonymous_ ? l10n().devAnonymous() : l10n().devWriteAnonymously()); }

QSize DevPill::sizeHint() const {
    double w = textWidth(text(), pillFont()) + 2 * 13;
    if (anonymous_) w += kNoteCheck + kNoteCheckGap;
    return QSize(int(std::ceil(w)), kNotePillHigh);
}

void DevPill::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(locked_ ? 0.55 : 1.0);
    const QRectF r = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    const QColor amber = VeskColors::amber();
    p.setPen(QPen(anonymous_ ? amber : withOpacity(amber, 0.45), 0.8));
    p.setBrush(anonymous_ ? amber : VeskColors::amberSoft());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor ink = anonymous_ ? VeskColors::onAmber() : amber;
    double x = 13;
    if (anonymous_) {
        paintStrokeIcon(p, QRectF(x, (height() - kNoteCheck) / 2, kNoteCheck, kNoteCheck), icons::check(), ink, 2);
        x += kNoteCheck + kNoteCheckGap;
    }
    drawText(p, QRectF(x, 0, width() - x - 13, height()), text(), pillFont(), ink, Qt::AlignCenter, 1);
}

DevNote::DevNote(bool anonymous, bool locked, std::function<void(bool)> onChoose, std::function<void()> onInfo,
                 QWidget* parent)
    : QWidget(parent), anonymous_(anonymous), locked_(locked), onChoose_(std::move(onChoose)) {
    setObjectName(QStringLiteral("dev-note"));
    pill_ = new DevPill(anonymous, locked, [this] { choose(!anonymous_); }, this);
    if (anonymous) {
        back_ = new TextButton(noteWords(l10n().devUseMyWords()), ColourRole(VeskColors::amberText),
                               locked ? PressScale::Action() : [this] { choose(false); }, this);
        back_->setEnabled(!locked);
    }
    info_ = new DevInfo(std::move(onInfo), this);
    info_->setLabel(noteWords(l10n().devWhoSeesWhat()));
    info_->setHoverTip(noteWords(l10n().devWhoSeesWhat()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DevNote::choose(bool anonymous) {
    if (locked_ || anonymous == anonymous_) return;
    haptic(Haptic::selectionClick);
    if (onChoose_) onChoose_(anonymous);
}

int DevNote::heightForWidth(int w) const {
    // The pill and the link wrap onto a second line when they do not fit.
    const int middle = w - 2 * kNoteSide - kNotePadStart - kNotePadEnd - kNoteIcon - kNoteIconGap - kNoteInfoW;
    int inner = kNotePillHigh;
    if (back_ && pill_->sizeHint().width() + kNoteWrapGap + back_->sizeHint().width() > middle)
        inner += 2 + back_->sizeHint().height();
    return kNoteAbove + kNotePadTop + inner + kNotePadBottom + kNoteBelow;
}

void DevNote::place() {
    const QRect box = rect().adjusted(kNoteSide, kNoteAbove, -kNoteSide, -kNoteBelow);
    const int x0 = box.left() + kNotePadStart + kNoteIcon + kNoteIconGap;
    const int top = box.top() + kNotePadTop;
    const QSize pill = pill_->sizeHint();
    pill_->setGeometry(x0, top, pill.width(), pill.height());
    if (back_) {
        const QSize b = back_->sizeHint();
        const int middle = box.width() - kNotePadStart - kNotePadEnd - kNoteIcon - kNoteIconGap - kNoteInfoW;
        if (pill.width() + kNoteWrapGap + b.width() <= middle)
            back_->setGeometry(x0 + pill.width() + kNoteWrapGap, top + (pill.height() - b.height()) / 2, b.width(), b.height());
        else
            back_->setGeometry(x0, top + pill.height() + 2, b.width(), b.height());
    }
    info_->move(box.right() + 1 - kNotePadEnd - kNoteInfoW, top + (kNotePillHigh - kNoteInfoH) / 2);
}

void DevNote::resizeEvent(QResizeEvent*) { place(); }

void DevNote::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kNoteSide + 0.25, kNoteAbove + 0.25, -kNoteSide - 0.25, -kNoteBelow - 0.25);
    const QColor amber = VeskColors::amber();
    p.setPen(QPen(withOpacity(amber, 0.22), 0.5));
    p.setBrush(withOpacity(amber, 0.07));
    p.drawRoundedRect(box, 14, 14);
    const QRectF icon(box.left() + kNotePadStart, box.top() + kNotePadTop + (kNotePillHigh - kNoteIcon) / 2.0, kNoteIcon, kNoteIcon);
    paintStrokeIcon(p, icon, anonymous_ ? icons::mask() : icons::person(), amber, 1.7);
}

namespace {
constexpr int kWhoDisc = 30, kWhoGap = 12, kWhoIcon = 16;
constexpr double kWhoText = 13.5, kWhoLine = 1.5;
}  // namespace

DevWhoLine::DevWhoLine(QStringList icon, const QString& text, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int DevWhoLine::heightForWidth(int w) const {
    const double room = std::max(1, w - kWhoDisc - kWhoGap);
    return std::max(kWhoDisc, int(std::ceil(4 + textHeight(text_, sansFont(kWhoText), room, kAnyLines, kWhoLine))));
}

void DevWhoLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amberSoft());
    p.drawEllipse(QRectF(0, 0, kWhoDisc, kWhoDisc));
    const double inset = (kWhoDisc - kWhoIcon) / 2.0;
    paintStrokeIcon(p, QRectF(inset, inset, kWhoIcon, kWhoIcon), icon_, VeskColors::amber(), 1.7);
    const double x = kWhoDisc + kWhoGap;
    drawText(p, QRectF(x, 4, width() - x, height() - 4), text_, sansFont(kWhoText), VeskColors::text(),
             Qt::AlignLeft | Qt::AlignTop, kAnyLines, kWhoLine);
}

}  // namespace zenfa::kit
