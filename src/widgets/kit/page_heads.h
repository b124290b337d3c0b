// Page tops: the hairline that shows once a page scrolls, the segmented pill
// tabs and the pinned cards at the top of the chat list.
#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

#include "widgets/kit/press_scale.h"

namespace zenfa::kit {

class HeadLine : public QWidget {
public:
    explicit HeadLine(QWidget* parent = nullptr);
    void setOffset(double offset);
    double opacity() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double offset_ = 0;
};

class PillTabs : public QWidget {
public:
    PillTabs(QStringList labels, int selected, std::function<void(int)> onSelect, QWidget* parent = nullptr);
    void setSelected(int index);
    int selected() const { return selected_; }
    QList<PressScale*> pills() const { return pills_; }
    double fillOf(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList labels_;
    int selected_;
    QList<PressScale*> pills_;
    std::vector<std::unique_ptr<motion::Motion>> fills_;
};

class HomePin : public PressScale {
public:
    HomePin(QStringList icon, const QString& title, const QString& line, bool lit, Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(360, 8 + 12 + 32 + 12); }

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    QString title_, line_;
    bool lit_;
};

}  // namespace zenfa::kit
