// Layout pieces: the page body that fills its height and scrolls with a faded
// lower edge and a more-below arrow, remembered heights, a fixed text width,
// and the theme refresh that repaints every view under it.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {

// Where the lower-edge fade starts (fraction of the height): the lowest 48
// pixels fade, never more than the lower half.
double fitFadeStop(double height);
// More below: the content reaches more than 1 pixel past the visible part.
bool moreBelow(double contentHeight, double viewportHeight, double offset);

class FitColumn : public QWidget {
public:
    FitColumn(QWidget* content, QMargins insets, QWidget* parent = nullptr);
    bool more() const { return more_; }
    double arrowOpacity() const { return arrow_.value(); }
    QScrollArea* area() const { return area_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    void check();
    QScrollArea* area_;
    class FitOverlay* overlay_;
    bool more_ = false;
    motion::Motion arrow_{0.0};
};

// The last height laid out under an id (for the whole run); heights of 24 or
// less are never remembered.
double rememberedHeight(const QString& id);
void rememberHeight(const QString& id, double height);

// Keeps a box from shrinking below the height it had under the same id.
class RememberedHeight : public QWidget {
public:
    RememberedHeight(QString id, QWidget* child, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QString id_;
};

// Repaints every view under `root`; call it when the theme revision changes.
void themeRefresh(QWidget* root);

}  // namespace zenfa::kit

namespace zenfa::kit {

// Holds a text block at a fixed width (within what the parent allows).
class FitWidth : public QWidget {
public:
    FitWidth(double width, QWidget* child, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    double width_;
    QWidget* child_;
};

}  // namespace zenfa::kit
