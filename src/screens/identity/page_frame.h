// The frame of the own-identity pages: the page ground, a head row with the
// back button and the title, a scrolling body, and Escape (or Alt+Left) to
// leave. Also the one way their views drop what a rebuild replaces.
#pragma once

#include <functional>

#include <QMargins>
#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace zenfa {

namespace kit {
class IconTap;
}

// Takes every item out of the layout; the widgets are hidden and unnamed at
// once and deleted once their own events end (one of them may be the control
// being tapped).
void clearLayout(QLayout* layout);

class IdentityPage : public QWidget {
public:
    // Without a close action the head has no back button.
    explicit IdentityPage(std::function<void()> close, QWidget* parent = nullptr);
    void leave();

protected:
    // Lays out the head and a scrolling body with the given insets; answers the body's column.
    QVBoxLayout* frame(const QString& title, QMargins insets, int maxWidth = QWIDGETSIZE_MAX,
                       QWidget* trailing = nullptr);
    QWidget* body() const { return body_; }
    kit::IconTap* backButton() const { return back_; }

    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void()> close_;
    QWidget* body_ = nullptr;
    kit::IconTap* back_ = nullptr;
};

}  // namespace zenfa
