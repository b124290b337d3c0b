// What the home's card pages (requests, saved) share: the page bar that pops
// the page, the card list that scrolls under it, and the picture of an empty
// list (a breathing ring round an amber disc with a glyph, a title and a
// line, entering one after another).
#pragma once

#include <QStringList>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zenfa::motion {
class BreathingRing;
}
namespace zenfa::kit {
class KitText;
class PageBar;
}  // namespace zenfa::kit

namespace zenfa::home {

class EmptyPicture : public QWidget {
public:
    EmptyPicture(QStringList glyph, const QString& title, const QString& line, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QStringList glyph_;
    motion::BreathingRing* ring_;
    kit::KitText* title_;
    kit::KitText* line_;
};

// Lays `page` out as a bar titled `title` over a card list and `empty`, both
// hidden until the first read; gives the bar and the list.
struct CardPage {
    kit::PageBar* bar;
    QScrollArea* scroll;
};
CardPage makeCardPage(QWidget* page, const QString& title, QWidget* empty);

}  // namespace zenfa::home
