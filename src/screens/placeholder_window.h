// The program's main window until the root view takes its place: a plain
// window that shows the program's name.
#pragma once

#include <QWidget>

namespace zenfa {

class PlaceholderWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderWindow(QWidget* parent = nullptr);

    static constexpr QRgb background = 0xff0e0e10;
    static constexpr QRgb foreground = 0xfff2f2f2;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zenfa
