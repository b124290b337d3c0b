#include "screens/placeholder_window.h"

#include <QPainter>

namespace zenfa {

PlaceholderWindow::PlaceholderWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Zenfa"));
    setAccessibleName(QStringLiteral("Zenfa"));
    setMinimumSize(360, 480);
    resize(1024, 720);
}

void PlaceholderWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(background));
    QFont font = painter.font();
    font.setPixelSize(32);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(foreground));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Zenfa"));
}

}  // namespace zenfa
