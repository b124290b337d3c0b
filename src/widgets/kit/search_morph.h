// The search field in flight between the home's round search door (t = 0)
// and the search page's field (t = 1): the outline's corners, fill and
// border, the lens moving in from the door's inset, and the typed text (or
// the hint) with the clear cross fading in over the second half.
#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace zenfa::kit {

struct MorphLook {
    QString text;       // the field's text; empty shows the hint
    QString hint;
    bool focused = false;
};

void paintSearchMorph(QPainter& p, const QRectF& box, double t, const MorphLook& look, bool rtl);

// The flying view: the morph at a rectangle of its parent, drawn above everything.
class SearchMorph : public QWidget {
public:
    explicit SearchMorph(MorphLook look, QWidget* parent = nullptr);
    void place(const QRectF& box, double t);
    double t() const { return t_; }
    const MorphLook& look() const { return look_; }
    const QRectF& box() const { return box_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MorphLook look_;
    QRectF box_;
    double t_ = 0;
};

}  // namespace zenfa::kit
