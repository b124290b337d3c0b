// The send slot of a composer: the send button while there is something to
// send, the microphone while the field is empty (when the chat allows voice).
// The two forms swap over 200 ms with a fade and a small overshooting scale
// (150 ms, fade only, when motion is reduced). The send form is filled with
// the accent and at full size when lit, plain and at 0.88 otherwise; a tap
// sends only when lit. A microphone without an action shows the kit's "not
// yet" state: dimmed, its tip saying so, and a press does nothing.
#pragma once

#include <QStringList>

#include "widgets/kit/press_scale.h"
#include "widgets/motion/switcher.h"

namespace zenfa::kit {

class SendMicButton : public PressScale {
public:
    enum class Form { send, mic };
    SendMicButton(int size, Action send, QWidget* parent = nullptr);

    // Something to send (else the send form is plain and a tap does nothing).
    void setLit(bool lit);
    // Whether the microphone stands in for an unlit send button.
    void setMicOn(bool on);
    // What the microphone does; none keeps it "not yet" with that tip.
    void setMicAction(Action record, const QString& notYetTip = {});
    void setLabels(const QString& send, const QString& mic);

    Form form() const { return lit_ || !micOn_ ? Form::send : Form::mic; }
    bool lit() const { return lit_; }
    bool micNotYet() const { return !record_; }
    // The drawn scale of the send form (eases between 0.88 and 1).
    double sendScale() const { return litT_.value(); }
    // The forms drawn now, oldest first, with their transition values.
    std::vector<std::pair<Form, double>> drawnForms() const;
    QSize sizeHint() const override { return {size_, size_}; }

    static constexpr int kSwapMs = 200, kSwapStillMs = 150;

protected:
    void paintContent(QPainter& p) override;

private:
    void refresh();
    int size_;
    Action send_, record_;
    QString sendLabel_, micLabel_, micTip_;
    bool lit_ = false, micOn_ = true;
    motion::Motion litT_{0.88};
    motion::Switcher swap_;
};

namespace icons {
const QStringList& mic();
}  // namespace icons

}  // namespace zenfa::kit
