// The computer's context menu: a small floating card of grouped rows, with
// an optional row of quick reactions on top and a note at its foot. It opens
// at the pointer (or under an element opened from the keyboard), moves with
// the arrow keys, runs a row with Enter or a click and closes with Escape or a
// click outside.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QStringList>
#include <QWidget>

namespace zenfa::kit {

struct DeskMenuItem {
    QStringList icon;  // stroke paths, none for no icon
    QString label;
    QString sub;                  // a second, smaller line; "" for none
    std::function<void()> onTap;  // none: shown disabled
    bool danger = false;
    std::optional<QColor> tint;
    std::optional<bool> ticked;  // a trailing check mark when set
    bool closesFirst = true;     // the menu closes before the action runs
};

using DeskMenuGroups = std::vector<std::vector<DeskMenuItem>>;

struct DeskReactions {
    QStringList emojis;  // the quick reactions, in order
    QString current;     // the user's present reaction, "" for none
    std::function<void(const QString&)> onPick;
};

// The six quick reactions of a message menu.
QStringList deskReactionEmojis();

class DeskMenu : public QWidget {
    Q_OBJECT
public:
    DeskMenu(QString label, DeskMenuGroups groups, std::optional<DeskReactions> reactions = std::nullopt,
             QString note = {}, QWidget* parent = nullptr);

    // Shows the menu as a popup with its corner at `globalSpot`, kept on the
    // screen (flipped above or left when it would run over an edge).
    void popupAt(const QPoint& globalSpot);
    // Under (or above, when there is no room) a global rectangle.
    void popupUnder(const QRect& globalRect);

    QSize sizeHint() const override;
    // The row under the keyboard, -1 for none; rows count across groups.
    int current() const { return current_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    const DeskMenuItem& itemAt(int i) const { return rows_.at(static_cast<std::size_t>(i)).item; }
    // Runs row `i` as a click would (nothing for a disabled row).
    void runRow(int i);
    void pickReaction(int i);
    QRect rowBox(int i) const;
    QRect reactionBox(int i) const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    struct Row {
        DeskMenuItem item;
        QRect box;
        bool ruleAbove = false;
    };
    void layoutRows();
    void stepRow(int step);
    int rowAt(const QPoint& p) const;
    QPoint kept(QPoint corner) const;

    DeskMenuGroups groups_;
    std::optional<DeskReactions> reactions_;
    QString note_;
    std::vector<Row> rows_;
    QRect noteBox_;
    QSize size_;
    int current_ = -1;
    int hoverReaction_ = -1;
    bool closedOnce_ = false;
};

}  // namespace zenfa::kit
