// The pieces of the bars and cards that tell where a conversation stands:
// the bar button (one line of text, scaled down to fit), the ground of a bar
// under a thin rule, and the card tinted with the accent.
#pragma once

#include <QWidget>

#include "widgets/kit/press_scale.h"
#include "widgets/theme/colour_role.h"

class QVBoxLayout;

namespace zenfa::kit {

// A rounded button holding its text centred on one line, scaled down until it
// fits. On the plain fill it also has a thin border; the accent fill has none.
class BarButton : public PressScale {
public:
    enum class Fill { plain, accent };
    BarButton(const QString& text, ColourRole textColor, Fill fill, Action tap, bool bold = false,
              QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool bold() const { return bold_; }
    Fill fill() const { return fill_; }
    // The point size the text is drawn at in the button's present width.
    double fittedSize() const;
    QColor fillNow() const;
    QColor textNow() const { return textColor_.now(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kTextSize = 14;
    static constexpr double kSmallestText = 9;
    static constexpr int kHeight = 44;

protected:
    void paintContent(QPainter& p) override;

private:
    QString text_;
    ColourRole textColor_;
    Fill fill_;
    bool bold_;
};

// A button that is only its text (semibold, one line), in a colour role.
class TextButton : public PressScale {
public:
    TextButton(const QString& text, ColourRole color, Action tap, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    QString text_;
    ColourRole color_;
};

// The ground of a bar under the thread: the surface colour with a hairline
// along its top edge. Its layout holds the bar's content.
class RuledBar : public QWidget {
public:
    explicit RuledBar(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* column_;
};

// A card tinted with the accent colour and a faint accent border; compact has
// less room around its content. Its layout holds the content.
class TintCard : public QWidget {
public:
    explicit TintCard(bool compact = false, QWidget* parent = nullptr);
    bool compact() const { return compact_; }
    QVBoxLayout* column() const { return column_; }
    QColor groundNow() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool compact_;
    QVBoxLayout* column_;
};

}  // namespace zenfa::kit
