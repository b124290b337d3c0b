#include "screens/chat/composer.h"

#include <cmath>

#include <QAccessible>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "screens/chat/link_preview.h"
#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/ring_button.h"
#include "widgets/kit/send_mic_button.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa {

namespace {
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

Composer::Composer(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    strip_ = new PreviewStrip(this);
    column->addWidget(strip_);

    // The row: attach (not yet), the field, send.
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(10, 8, 10, 10);
    barRow->setSpacing(8);
    attach_ = new kit::ChatRoundButton(kit::icons::attachPlus(), false, 40, {}, this);
    attach_->setNotYet(q(l10n().transportNotYet()));
    barRow->addWidget(attach_, 0, Qt::AlignBottom);
    field_ = new kit::ComposerField(this);
    field_->setHint(q(l10n().chatMessage()));
    // Enter sends on the computer; on a phone the keyboard's Enter breaks the line.
    field_->setEnterSends(kit::desktopBuild());
    barRow->addWidget(field_, 1, Qt::AlignBottom);
    // Voice notes come with the media work: the microphone is "not yet".
    send_ = new kit::SendMicButton(40, [this] { emit sendAsked(); }, this);
    send_->setLabels(q(l10n().chatSendIt()), q(l10n().a11yRecordVoiceNote()));
    send_->setMicAction({}, q(l10n().transportNotYet()));
    barRow->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(barRow);
    connect(field_, &kit::ComposerField::submitted, this, &Composer::sendAsked);
    connect(field_, &QPlainTextEdit::textChanged, this,
            [this] { send_->setLit(!field_->toPlainText().trimmed().isEmpty()); });
}

void Composer::setMicOn(bool on) { send_->setMicOn(on); }

void Composer::setBurnOn(bool on) {
    if (burnOn_ == on) return;
    burnOn_ = on;
    update();
}

void Composer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kit::paintHairline(p, QRectF(rect()), Qt::TopEdge, burnOn_ ? VeskColors::amber() : VeskColors::line());
}

// ---- the composer toast ----------------------------------------------------------

void ComposerToastLine::say(const QString& text) {
    line_ = text;
    ++said_;
    emit changed();
}

ComposerToast::ComposerToast(ComposerToastLine* line, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("composer-toast"));
    setObjectName(QStringLiteral("composer-toast"));
    show_.onChange([this] {
        setAttribute(Qt::WA_TransparentForMouseEvents, !drawn());
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setLine(line);
}

ComposerToast::~ComposerToast() {
    disconnect(listening_);
    hide_.stop();
}

void ComposerToast::setLine(ComposerToastLine* line) {
    if (line == line_) return;
    disconnect(listening_);
    line_ = line;
    seen_ = line ? line->said() : 0;
    if (line) listening_ = connect(line, &ComposerToastLine::changed, this, [this] { heard(); });
}

void ComposerToast::heard() {
    if (!line_ || !line_->line() || line_->said() == seen_) return;
    seen_ = line_->said();
    shown_ = *line_->line();
    show_.animateTo(1.0, kIn);
    hide_.stop();
    hide_.start(kLife, false, [this] { leave(); });
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QAccessibleEvent e(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&e);
    update();
}

void ComposerToast::leave() {
    hide_.stop();
    if (show_.value() <= 0.0 && !show_.running()) return;
    show_.animateTo(0.0, kOut);
}

bool ComposerToast::drawn() const { return shown_ && show_.value() > 0.0; }

int ComposerToast::heightFor(int width) const {
    const int w = std::min(width, kMaxWidth);
    const QFont f = VeskType::sans({.size = 13}).font();
    return int(std::ceil(kit::textHeight(shown_.value_or(QString()), f, w - 2 * kPadX, kit::kAnyLines))) + 2 * kPadY;
}

void ComposerToast::mousePressEvent(QMouseEvent* e) {
    if (!drawn()) {
        e->ignore();
        return;
    }
    leave();
    e->accept();
}

void ComposerToast::paintEvent(QPaintEvent*) {
    if (!drawn()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double v = std::clamp(show_.value(), 0.0, 1.0);
    const int w = std::min(width(), kMaxWidth);
    const int h = heightFor(w);
    QRectF box((width() - w) / 2.0, 0, w, h);
    p.setOpacity(v);
    if (!motion::motionStill()) {
        const double e = show_.reversing() ? motion::easeIn(v) : motion::easeOutBack(v);
        const double scale = 0.96 + 0.04 * e;
        const QPointF centre = box.center();
        p.translate(0, (1 - e) * 14);
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
    }
    const QRectF edge = box.adjusted(0.25, 0.25, -0.25, -0.25);
    QColor border = VeskColors::amber();
    border.setAlphaF(0.4);
    p.setPen(QPen(border, 0.5));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(edge, 12, 12);
    const VeskTextStyle style = VeskType::sans({.size = 13});
    kit::drawText(p, box.adjusted(kPadX, kPadY, -kPadX, -kPadY), *shown_, style.font(), style.color,
                  Qt::AlignLeft | Qt::AlignTop, kit::kAnyLines, style.height.value_or(0));
}

}  // namespace zenfa
