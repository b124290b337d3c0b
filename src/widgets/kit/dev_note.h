// The note above the composer of the developer chat before its first
// message: how the user writes there, as a pill that toggles between the
// everyday identity and an anonymous name made for this chat, the link back
// to the everyday identity while the anonymous name is chosen, and an info
// button. The note holds no choice of its own: it shows `anonymous` and
// reports taps; while `locked` (the chat is being started) it takes none.
#pragma once

#include <functional>

#include <QWidget>

#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

class TextButton;

// The toggle pill: "Write anonymously", or a check and "Anonymous".
class DevPill : public PressScale {
public:
    DevPill(bool anonymous, bool locked, Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool anonymous() const { return anonymous_; }
    bool locked() const { return locked_; }
    QString text() const;

protected:
    void paintContent(QPainter& p) override;

private:
    bool anonymous_, locked_;
};

class DevNote : public QWidget {
public:
    DevNote(bool anonymous, bool locked, std::function<void(bool anonymous)> onChoose, std::function<void()> onInfo,
            QWidget* parent = nullptr);
    bool anonymous() const { return anonymous_; }
    bool locked() const { return locked_; }
    DevPill& pill() const { return *pill_; }
    // The link back to the everyday identity, while the anonymous name is chosen.
    TextButton* back() const { return back_; }
    PressScale& infoButton() const { return *info_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(360)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void choose(bool anonymous);
    void place();

    bool anonymous_, locked_;
    std::function<void(bool)> onChoose_;
    DevPill* pill_ = nullptr;
    TextButton* back_ = nullptr;
    PressScale* info_ = nullptr;
};

// One point of the sheet that explains the two ways of writing: a disc in
// the soft amber holding the icon, and the text beside it.
class DevWhoLine : public QWidget {
public:
    DevWhoLine(QStringList icon, const QString& text, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList icon_;
    QString text_;
};

}  // namespace zenfa::kit
