// The home's body on the computer: the rail, the chat list and the right pane
// side by side from 900 wide (down to 840 once wide), with a divider that sets
// the list's width; below that the list over the bottom bar, with the pane laid
// over the list while it holds pages. Owns the home's keyboard shortcuts.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "widgets/kit/nav_tabs.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/motion/page_route.h"
#include "wide/wide_layout.h"
#include "wide/wide_pane.h"

namespace zenfa::wide {

class ListDivider : public QWidget {
public:
    ListDivider(std::function<double()> width, std::function<double(double)> clamp,
                std::function<void(double)> onChanged, std::function<void()> onDone, QWidget* parent = nullptr);
    bool highlighted() const { return hovered_ || hasFocus() || dragging_; }
    bool dragging() const { return dragging_; }
    double barWidth() const { return 1 + 2 * bar_.value(); }
    void step(int by);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void restyle();
    std::function<double()> width_;
    std::function<double(double)> clamp_;
    std::function<void(double)> onChanged_;
    std::function<void()> onDone_;
    bool hovered_ = false, dragging_ = false;
    double dragWidth_ = 0, dragX_ = 0;
    motion::Motion bar_{0.0}, tone_{0.0};
};

class WideHome : public QWidget {
public:
    struct Spec {
        kit::VeskTab tab = kit::VeskTab::chats;
        std::function<void(kit::VeskTab)> onTab;
        QWidget* list = nullptr;
        QWidget* bar = nullptr;
        std::function<void()> onFind, onAdd, onSettings;
        std::function<std::optional<double>()> loadWidth;  // the stored width, if any
        std::function<void(double)> saveWidth;
        bool linkedDevice = false;
        QString selectChat = "Select a chat";
        QString selectChatLine = "Pick a chat from the list to start writing.";
        QString listWidthLabel = "Chat list width";
    };
    explicit WideHome(Spec spec, QWidget* parent = nullptr);
    ~WideHome() override;

    WidePane& pane() { return *pane_; }
    bool wide() const { return chooser_.wide(); }
    double listWidth() const { return listWidth_; }
    double shownListWidth() const { return listWidthIn(width(), listWidth_); }
    ListDivider* divider() const { return divider_; }
    motion::PageStackView* paneView() const { return paneView_; }
    kit::TabStrip* rail() const { return rail_; }
    void setListWidth(double wanted);
    // The route that shows the home itself (set by the home screen when it is placed).
    void setHost(Route* host) { pane_->setHost(host); }
    bool listBlocked() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void relayout();
    Spec s_;
    std::unique_ptr<WidePane> pane_;
    LayoutChooser chooser_;
    double listWidth_ = kDefaultListWidth;
    kit::TabStrip* rail_ = nullptr;
    ListDivider* divider_ = nullptr;
    motion::PageStackView* paneView_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* listHolder_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::wide
