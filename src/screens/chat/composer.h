// The composer bar of the one-to-one page: the link preview strip over a row
// of the attach button, the text field and the send button, under a top line
// that turns to the accent while timed messages are on. Enter sends on the
// computer; Shift+Enter breaks the line. The bar holds no state of its own:
// the page fills it from its conversation state.
//
// Also here: the composer toast line, a notifier the page says short notices
// through, and the toast that rises just above the composer to show them.
#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/runtime/clock.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

class PreviewStrip;
namespace kit {
class ChatRoundButton;
class ComposerField;
class SendMicButton;
}  // namespace kit

class Composer : public QWidget {
    Q_OBJECT
public:
    explicit Composer(QWidget* parent = nullptr);

    kit::ComposerField& field() { return *field_; }
    // The send button, the microphone while the field is empty.
    kit::SendMicButton& sendButton() { return *send_; }
    kit::ChatRoundButton& attachButton() { return *attach_; }
    PreviewStrip& previewStrip() { return *strip_; }
    // Timed messages on: the top line takes the accent.
    void setBurnOn(bool on);
    bool burnOn() const { return burnOn_; }
    // Whether the chat allows voice notes now (media may go out and the chat
    // is answered here); without it an empty field shows a plain send button.
    void setMicOn(bool on);

signals:
    // The send button, or Enter in the field.
    void sendAsked();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    PreviewStrip* strip_ = nullptr;
    kit::ChatRoundButton* attach_ = nullptr;
    kit::ComposerField* field_ = nullptr;
    kit::SendMicButton* send_ = nullptr;
    bool burnOn_ = false;
};

// One short notice for the line above the composer. Saying raises `said`,
// so the same text said again shows again.
class ComposerToastLine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<QString>& line() const { return line_; }
    int said() const { return said_; }
    void say(const QString& text);

signals:
    void changed();

private:
    std::optional<QString> line_;
    int said_ = 0;
};

// The toast of a `ComposerToastLine`, placed by the page over the bottom of
// the conversation. It shows only what is said after it started listening,
// stays 3.5 s after the last saying, and leaves at once on a tap.
class ComposerToast : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kIn{280};
    static constexpr Millis kOut{180};
    static constexpr Millis kLife{3500};
    static constexpr int kMaxWidth = 360;
    static constexpr int kPadX = 16, kPadY = 12;

    explicit ComposerToast(ComposerToastLine* line, QWidget* parent = nullptr);
    ~ComposerToast() override;
    // Listens to another line; what it said before is not shown.
    void setLine(ComposerToastLine* line);

    const std::optional<QString>& shown() const { return shown_; }
    // Drawn at all: a text is shown and the show value is above 0.
    bool drawn() const;
    double showValue() const { return show_.value(); }
    // The box's height for a width.
    int heightFor(int width) const;
    void leave();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void heard();

    QPointer<ComposerToastLine> line_;
    QMetaObject::Connection listening_;
    int seen_ = 0;
    std::optional<QString> shown_;
    motion::Motion show_{0.0};
    Timer hide_;
};

}  // namespace zenfa
