// The home tabs: the bottom navigation bar, the wide layout's rail, and the
// animated tab both draw with.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

enum class VeskTab { chats, tools, support, me };

// All four, without support on a linked device.
std::vector<VeskTab> shownTabs(bool linkedDevice);
const QStringList& tabIcon(VeskTab tab);

// Labels come from the localisation; English until it is wired.
using TabLabels = std::function<QString(VeskTab)>;
void setTabLabels(TabLabels labels);
QString tabLabel(VeskTab tab);

// Pill scale and icon lift of a tab at driver value t.
double navPillScale(bool selected, double t);
double navIconLift(bool selected, double t);

class NavTab : public PressScale {
public:
    NavTab(VeskTab tab, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    double driver() const { return c_.value(); }
    VeskTab tab() const { return tab_; }
    QSize sizeHint() const override { return QSize(68, 46); }

protected:
    void paintContent(QPainter& p) override;

private:
    VeskTab tab_;
    bool selected_;
    motion::Motion c_;
};

class TabStrip : public QWidget {
public:
    TabStrip(bool vertical, VeskTab tab, std::function<void(VeskTab)> onTab, bool linkedDevice,
             QWidget* parent = nullptr);
    void setTab(VeskTab tab);
    QList<NavTab*> tabs() const { return tabs_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool vertical_;
    QList<NavTab*> tabs_;
};

// The bottom bar and the 76-wide rail.
TabStrip* makeNavBar(VeskTab tab, std::function<void(VeskTab)> onTab, bool linkedDevice = false);
TabStrip* makeWideRail(VeskTab tab, std::function<void(VeskTab)> onTab, bool linkedDevice = false);

}  // namespace zenfa::kit
