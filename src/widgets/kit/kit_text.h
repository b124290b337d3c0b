// A painted block of text that wraps to its width (titles, lines, steps).
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "widgets/theme/colour_role.h"

namespace zenfa::kit {

class KitText : public QWidget {
public:
    KitText(const QString& text, QFont font, ColourRole color, int maxLines = 20, double lineHeight = 0,
            Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setColor(ColourRole color);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(10, heightForWidth(200)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    ColourRole color_;
    int maxLines_;
    double lineHeight_;
    Qt::Alignment align_;
};

}  // namespace zenfa::kit
