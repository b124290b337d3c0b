// What every first-run step is made of: texts with emphasis marks, the
// step page (body over footer), the main action and the secondary link.
#pragma once

#include <functional>

#include <QWidget>

#include "widgets/kit/controls.h"
#include "widgets/theme/colour_role.h"

class QVBoxLayout;

namespace zenfa::onboard {

// A paragraph whose runs between "*" marks are emphasised: italic in the
// accent's text colour, or (for `Emphasis::weight`) in weight 600.
class MarkedText : public QWidget {
public:
    enum class Emphasis { accentItalic, weight, medium };
    MarkedText(const QString& text, QFont font, ColourRole colour, Emphasis emphasis, double lineHeight,
               Qt::Alignment align = Qt::AlignLeft, QWidget* parent = nullptr);
    const QString& text() const { return text_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }
    QSize minimumSizeHint() const override { return QSize(40, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    ColourRole colour_;
    Emphasis emphasis_;
    double lineHeight_;
    Qt::Alignment align_;
};

MarkedText* headline(const QString& text, QWidget* parent = nullptr);
MarkedText* lead(const QString& text, QWidget* parent = nullptr);
QWidget* monoLabel(const QString& text, bool centred, QWidget* parent = nullptr);

// The step's main action (the kit's filled button) and the quiet secondary link.
kit::VeskPrimaryButton* cta(const QString& label, std::function<void()> action, QWidget* parent = nullptr);
kit::VeskGhostButton* textLink(const QString& label, std::function<void()> action, QWidget* parent = nullptr);

// A step's page: a body column (insets 28 at the sides, `top` above, 16 below)
// taking the free height, and a footer of full-width children.
class StepPage : public QWidget {
public:
    StepPage(int top, bool centred, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    QVBoxLayout* footer() const { return footer_; }
    void gap(int px);
    void footerGap(int px);
    // The control that takes the keyboard focus when the step shows.
    void setFirstFocus(QWidget* w) { first_ = w; }
    QWidget* firstFocus() const { return first_; }

private:
    QVBoxLayout* body_;
    QVBoxLayout* footer_;
    QWidget* first_ = nullptr;
};

}  // namespace zenfa::onboard
