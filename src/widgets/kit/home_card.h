// The card frame of the home's status cards: a rounded box in its tone with a
// breathing dot and title, the body, an optional progress bar and the actions
// wrapped and centred; and the breathing dot itself. A hidden card keeps a
// 1-pixel placeholder and the two forms swap by growing and shrinking.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

#include "widgets/motion/frame_clock.h"
#include "widgets/theme/colour_role.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::kit {

class KitText;

// A dot that breathes (opacity 0.35 to 1 over 1.6 s); still under reduced motion.
class BreathDot : public QWidget {
public:
    BreathDot(ColourRole tone, double size = 7, QWidget* parent = nullptr);
    void setTone(ColourRole tone);
    QSize sizeHint() const override { return QSize(int(size_), int(size_)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    ColourRole tone_;
    double size_;
    motion::Motion breath_{0.0};
};

struct HomeCardSpec {
    QString key;  // the card's id; its placeholder is "no-" and the id
    ColourRole tone = VeskColors::amber;
    QString title, body;
    ColourRole bodyColor = VeskColors::text;
    bool glow = false;
    std::optional<double> progress;  // 0..1, none for no bar
};

class HomeCard : public QWidget {
public:
    // The card owns the action widgets (kit buttons) it is given.
    HomeCard(HomeCardSpec spec, QList<QWidget*> actions = {}, QWidget* parent = nullptr);
    void setSpec(HomeCardSpec spec);
    void setShown(bool shown);
    // Puts new actions in place of the old ones, which go on the next turn
    // (one of them may be the action that asked for the change).
    void setActions(QList<QWidget*> actions);
    const QList<QWidget*>& actions() const { return actions_; }
    bool shown() const { return shown_; }
    const HomeCardSpec& spec() const { return s_; }
    // The form's key: the card id, or "no-" and the id when hidden.
    QString formKey() const { return shown_ ? s_.key : "no-" + s_.key; }
    double progressShown() const { return bar_.value(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int fullHeight(int w) const;
    void place();
    HomeCardSpec s_;
    QList<QWidget*> actions_;
    BreathDot* dot_;
    KitText* title_;
    KitText* body_;
    bool shown_ = true;
    motion::Motion grow_{1.0};
    motion::Motion bar_{0.0};
};

}  // namespace zenfa::kit
