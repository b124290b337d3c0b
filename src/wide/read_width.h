// The reading width on the computer: content kept to a 720-wide column in a
// wide pane; nothing changes on the phone build.
#pragma once

#include <QList>
#include <QWidget>

namespace zenfa::wide {

// Pads its child by the gutter that centres a 720-wide column.
class ReadColumn : public QWidget {
public:
    explicit ReadColumn(QWidget* child, QWidget* parent = nullptr);
    double gutter() const { return gutter_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    double gutter_ = 0;
};

// Wraps every child that takes no share of spare room in a ReadColumn; the
// flexible ones (`flexible[i]`) keep their full width.
QList<QWidget*> readLines(const QList<QWidget*>& children, const QList<bool>& flexible);

// A page body at the top centre, at most 720 wide.
class DeskPage : public QWidget {
public:
    explicit DeskPage(QWidget* body, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* body_;
};

}  // namespace zenfa::wide
