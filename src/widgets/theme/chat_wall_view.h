// The backdrop of a chat: its atmosphere, or its photo filling the area under
// a veil of the palette's ink. The veil follows the dim slider live and fades
// to a new strength over 200 ms (at once while the slider is dragged or when
// motion is still). The photo is decoded and scaled once per size.
#pragma once

#include <optional>
#include <vector>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "widgets/motion/frame_clock.h"
#include "widgets/theme/chat_wall.h"

namespace zenfa {

class AtmosphereWash;

class ChatWallView : public QWidget {
public:
    static constexpr Millis kVeilFade{200};

    explicit ChatWallView(ChatWall wall, QWidget* parent = nullptr);
    ~ChatWallView() override;

    const ChatWall& wall() const { return wall_; }
    // A wall that is sameAs() the shown one changes nothing.
    void setWall(ChatWall wall);

    // The veil strength shown now and the one it is heading for.
    double veil() const { return veil_.value(); }
    double veilTarget() const { return target_; }
    AtmosphereWash* wash() const { return wash_; }
    int photoDecodes() const { return decodes_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void updateVeil();

    ChatWall wall_;
    QPointer<AtmosphereWash> wash_;
    std::optional<std::vector<QRgb>> samples_;
    QImage decoded_;
    QPixmap scaled_;
    QSize scaledFor_;
    int decodes_ = 0;
    motion::Motion veil_{0.0};
    double target_ = 0;
    bool veilSet_ = false;
};

}  // namespace zenfa
