// A contact row that can be picked: the avatar, the name, and a round check
// at the end that fills in the accent while picked.
#pragma once

#include <optional>

#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

class PickRow : public PressScale {
public:
    PickRow(QString peerId, std::optional<QString> nickname, QString seed, std::optional<long long> avatar, bool picked,
            Action tap, double avatarSize = 36, QWidget* parent = nullptr);
    void setPicked(bool picked);
    bool picked() const { return picked_; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString name_;
    bool mono_;
    bool picked_;
    double size_;
    QWidget* face_;
};

}  // namespace zenfa::kit
