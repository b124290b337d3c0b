// The search controls: the query field (a 44-high box with the lens, the
// text and a clear cross shown only while there is text; its border turns
// amber while it has focus) and the row of filter chips, one picked.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "widgets/kit/press_scale.h"

class QLineEdit;

namespace zenfa::kit {

class SearchField : public QWidget {
public:
    SearchField(const QString& hint, const QString& clearLabel, QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    QLineEdit* editor() const { return edit_; }
    PressScale* clearButton() const { return clear_; }
    void setOnChanged(std::function<void(const QString&)> changed) { changed_ = std::move(changed); }
    QSize sizeHint() const override { return QSize(320, 44); }
    QSize minimumSizeHint() const override { return QSize(120, 44); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    PressScale* clear_;
    std::function<void(const QString&)> changed_;
};

// The back chevron of a page's top row (mirrored right to left).
class BackChevron : public PressScale {
public:
    BackChevron(const QString& label, Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 44); }

protected:
    void paintContent(QPainter& p) override;
};

class FilterChips : public QWidget {
public:
    FilterChips(QStringList labels, int picked, std::function<void(int)> onPick, QWidget* parent = nullptr);
    int picked() const { return picked_; }
    void setPicked(int index);
    PressScale* chip(int index) const { return chips_.at(std::size_t(index)); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::vector<PressScale*> chips_;
    int picked_;
};

}  // namespace zenfa::kit
