#include "widgets/kit/send_mic_button.h"

#include <QPainter>

#include "widgets/kit/chat_bubble.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

namespace {
QString sendMicKey(SendMicButton::Form f) { return f == SendMicButton::Form::send ? QStringLiteral("send") : QStringLiteral("mic"); }
}  // namespace

SendMicButton::SendMicButton(int size, Action send, QWidget* parent)
    : PressScale(parent), size_(size), send_(std::move(send)),
      swap_(Millis(kSwapMs), motion::easeOutBack, motion::easeOut) {
    setFixedSize(size, size);
    setCircular(true);
    setScaleFactor(0.86);
    litT_.onChange([this] { update(); });
    swap_.onChange([this] { update(); });
    swap_.set(sendMicKey(form()), {});
    refresh();
}

void SendMicButton::setLit(bool lit) {
    if (lit == lit_) return;
    lit_ = lit;
    refresh();
}

void SendMicButton::setMicOn(bool on) {
    if (on == micOn_) return;
    micOn_ = on;
    refresh();
}

void SendMicButton::setMicAction(Action record, const QString& notYetTip) {
    record_ = std::move(record);
    micTip_ = notYetTip;
    refresh();
}

void SendMicButton::setLabels(const QString& send, const QString& mic) {
    sendLabel_ = send;
    micLabel_ = mic;
    refresh();
}

void SendMicButton::refresh() {
    const Form f = form();
    const bool still = motion::motionStill();
    swap_.setDuration(Millis(still ? kSwapStillMs : kSwapMs));
    if (!swap_.current() || swap_.current()->key != sendMicKey(f)) swap_.set(sendMicKey(f), {});
    const double scale = lit_ ? 1.0 : 0.88;
    if (litT_.target() != scale || (!litT_.running() && litT_.value() != scale))
        litT_.animateTo(scale, motion::stillOr(Millis(200)), motion::easeOut);
    if (f == Form::send) {
        setLabel(sendLabel_);
        setHoverTip({});
        setToolTip({});
        setTap([this] {
            if (lit_ && send_) send_();
        });
    } else {
        setLabel(micLabel_);
        setHoverTip(record_ ? QString() : micTip_);
        setToolTip(record_ ? QString() : micTip_);
        setTap(record_ ? record_ : Action([] {}));
    }
    update();
}

std::vector<std::pair<SendMicButton::Form, double>> SendMicButton::drawnForms() const {
    std::vector<std::pair<Form, double>> out;
    for (const auto& s : swap_.shown())
        out.emplace_back(s.entry->key == QLatin1String("send") ? Form::send : Form::mic, s.value);
    return out;
}

void SendMicButton::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool still = motion::motionStill();
    for (const auto& [f, v] : drawnForms()) {
        p.save();
        p.setOpacity(std::clamp(v, 0.0, 1.0));
        // The incoming form grows in with a small overshoot; the outgoing one shrinks away.
        double scale = still ? 1.0 : 0.6 + 0.4 * v;
        if (f == Form::send) scale *= litT_.value();
        p.translate(size_ / 2.0, size_ / 2.0);
        p.scale(scale, scale);
        p.translate(-size_ / 2.0, -size_ / 2.0);
        const QRectF r(0, 0, size_, size_);
        const double icon = size_ * 0.55;
        const QRectF box((size_ - icon) / 2, (size_ - icon) / 2, icon, icon);
        if (f == Form::send) {
            QColor ink = VeskColors::text2();
            if (lit_) {
                p.setPen(Qt::NoPen);
                p.setBrush(VeskColors::amber());
                p.drawEllipse(r);
                ink = VeskColors::onAmber();
            }
            paintStrokeIcon(p, box, icons::sendArrow(), ink, 2);
        } else {
            QColor ink = VeskColors::text2();
            ink.setAlphaF(record_ ? 1.0 : 0.4);
            paintStrokeIcon(p, box, icons::mic(), ink, 2);
        }
        p.restore();
    }
}

namespace icons {
const QStringList& mic() {
    static const QStringList l{"M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3z", "M19 11a7 7 0 0 1-14 0",
                               "M12 18v3"};
    return l;
}
}  // namespace icons

}  // namespace zenfa::kit
