// The chats tab's card that says the relay route and the fast route became
// one, with a way back to the private route: a bolt tile, the title and a
// close button, the line, and the "Got it" and "Use Private instead" pills.
// While hidden it keeps a 1-pixel placeholder; the two forms grow and shrink.
#pragma once

#include <functional>

#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

class CardAction;
class IconTap;
class KitText;

class RouteMergedCard : public QWidget {
public:
    RouteMergedCard(std::function<void()> onGotIt, std::function<void()> onUsePrivate, QWidget* parent = nullptr);
    void setShown(bool shown);
    bool shown() const { return shown_; }
    // "merged" while shown, "no-merged" otherwise.
    QString formKey() const { return shown_ ? "merged" : "no-merged"; }
    CardAction* gotIt() const { return gotIt_; }
    CardAction* usePrivate() const { return usePrivate_; }
    IconTap* closeButton() const { return close_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int fullHeight(int w) const;
    void place();
    KitText* title_;
    KitText* line_;
    IconTap* close_;
    CardAction* gotIt_;
    CardAction* usePrivate_;
    bool shown_ = true;
    motion::Motion grow_{1.0};
};

}  // namespace zenfa::kit
