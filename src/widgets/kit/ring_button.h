// RingButton: a round icon button of the home head, a circle with a thin ring
// in a 48 by 48 room, the button at the room's top centre; it scales to 0.9
// while pressed and carries its label for accessibility and as its tip.
#pragma once

#include <QStringList>

#include "widgets/kit/press_scale.h"
#include "widgets/theme/colour_role.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

struct RingButtonSpec {
    QStringList icon;
    double iconSize = 20;
    ColourRole iconColor = VeskColors::amber;
    ColourRole ringColor = VeskColors::amber;
    double ringOpacity = 1.0;
    QString label;
};

class RingButton : public PressScale {
public:
    RingButton(RingButtonSpec spec, Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(48, 48); }

protected:
    void paintContent(QPainter& p) override;

private:
    RingButtonSpec s_;
};

// Icons of the home head.
namespace icons {
const QStringList& search();
const QStringList& gear();
const QStringList& add();
const QStringList& archiveBox();
const QStringList& mail();
}  // namespace icons

}  // namespace zenfa::kit
