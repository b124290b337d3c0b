// The static page of the program's five promises and the honest part.
#pragma once

#include <functional>

#include <QWidget>

namespace zenfa {

class WhyZenfaScreen : public QWidget {
public:
    explicit WhyZenfaScreen(std::function<void()> close, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::function<void()> close_;
};

}  // namespace zenfa
