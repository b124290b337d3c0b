// A labelled field for a passphrase: its text hidden unless shown, with an
// eye button that asks to show or hide it. Several fields of one form share
// one shown state; the form owns it and sets it on every field. Return runs
// the field's key action: the next field, or the form's go.
#pragma once

#include <functional>

#include <QLineEdit>
#include <QWidget>

#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

class SecretField : public QWidget {
public:
    explicit SecretField(const QString& label, QWidget* parent = nullptr);

    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    // Overwrites the text before dropping it, so the old text leaves the field's buffer.
    void clear();
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // The eye button was tapped (the form flips its shared state).
    void setOnToggle(std::function<void()> toggle) { toggle_ = std::move(toggle); }
    // Return in the field.
    void setOnKey(std::function<void()> key) { key_ = std::move(key); }
    void focusField() { edit_->setFocus(Qt::OtherFocusReason); }
    QLineEdit* edit() const { return edit_; }
    PressScale* eye() const { return eye_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    KitText* label_;
    QLineEdit* edit_;
    PressScale* eye_;
    bool shown_ = false;
    std::function<void()> toggle_, key_;
};

// The eye's strokes: open while the text shows, struck through while hidden.
const QStringList& eyeOpenIcon();
const QStringList& eyeShutIcon();

}  // namespace zenfa::kit
