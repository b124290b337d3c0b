// The text field of a composer: grows with its text up to a number of
// lines, sends on Enter and breaks the line on Shift+Enter (on the
// computer), and shows its hint while empty.
#pragma once

#include <functional>

#include <QPlainTextEdit>

namespace zenfa::kit {

class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerField(QWidget* parent = nullptr);

    void setHint(const QString& hint);
    // Enter sends (the computer's rule); off, Enter breaks the line.
    void setEnterSends(bool on) { enterSends_ = on; }
    // Replaces the text as the program, caret at the end; no `edited` signal.
    void takeText(const QString& text);
    QSize sizeHint() const override;
    static constexpr int kMaxLines = 6;
    // An input method is composing in the field (Enter then confirms it).
    bool composing() const;
    // The scale the hint is drawn at in a space (1 when it fits).
    double hintScale(double width, double height) const;

signals:
    void submitted();
    // The user changed the text.
    void edited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void fit();
    QFont hintFont() const;
    bool enterSends_ = true;
    bool taking_ = false;
    QString hint_;
};

}  // namespace zenfa::kit
