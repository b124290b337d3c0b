// The strength meter under the PIN dots while a hidden-chats passphrase is
// chosen: three bars filled up to the level (rose weak, the accent fair,
// green strong) and the level's word. Colours ease over 220 ms (at once when
// motion is still) and the word cross-fades; assistive technology reads the
// row as one node, "Strength: " and the word.
#pragma once

#include <QString>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa {

class PassStrength : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kChange{220};

    explicit PassStrength(QWidget* parent = nullptr);
    void setPassphrase(const QString& text);
    int level() const { return level_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QColor levelColour(int level);
    static QString word(int level);
    QColor barColour(int bar, int level) const;

    int level_ = 0;
    int from_ = 0;
    motion::Motion change_{1.0};
};

}  // namespace zenfa
