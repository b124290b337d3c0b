// The status views at the top of the chats tab that this program can decide
// now: the offline strip (the device is offline, or messages wait while the
// link is down). Each keeps a 1-pixel placeholder while it has nothing to say.
#pragma once

#include <cstdint>
#include <string>

#include <QWidget>

#include "app/state/link_view.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::home {

struct StripLook {
    bool shown = false;
    bool offline = false;
    QString label, line;
};
// What the strip shows for the queued and parked counts and the link's view.
StripLook offlineStripLook(std::int64_t queued, std::int64_t parked, const LinkView& link);

class OfflineStrip : public QWidget {
public:
    explicit OfflineStrip(QWidget* parent = nullptr);
    void setLook(StripLook look);
    const StripLook& look() const { return look_; }
    // "strip" while shown, "no-strip" otherwise.
    QString formKey() const { return look_.shown ? "strip" : "no-strip"; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(360, heightForWidth(std::max(width(), 360))); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int fullHeight(int w) const;
    StripLook look_;
    motion::Motion grow_{0.0};
    motion::Motion breath_{0.0};
};

}  // namespace zenfa::home
