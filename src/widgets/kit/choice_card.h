// Cards of the first-run steps and the identity pages: a choice card with its
// radio (or an information card without one), a card with an icon tile that
// may lead on with an arrow, a small icon button, and the track of a step bar.
#pragma once

#include <optional>

#include <QStringList>

#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/theme/colour_role.h"

namespace zenfa::kit {

// A choice among a few: title (serif 18) with an optional tag chip, a body and
// an optional note. With an action it shows a radio and is one item of an
// exclusive group; without one it is an information card. A muted card takes
// no taps and shows its note in the accent's text colour.
class ChoiceCard : public PressScale {
public:
    struct Spec {
        QString title, body;
        std::optional<QString> note, tag;
        bool selected = false;
        bool muted = false;
        Action action;
    };
    explicit ChoiceCard(Spec spec, QWidget* parent = nullptr);
    void setSelectedChoice(bool selected);
    const Spec& spec() const { return spec_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    // The look's progress toward selected (0 to 1).
    double selectedT() const { return sel_.value(); }

protected:
    void paintContent(QPainter& p) override;

private:
    Spec spec_;
    motion::Motion sel_;
};

// An icon tile, a title and a body on the second surface; with an action it
// ends in a forward arrow and is one button.
class IconCard : public PressScale {
public:
    IconCard(QStringList icon, const QString& title, const QString& body, Action action = {},
             QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    // The 34 px icon tile (accent soft fill, accent border at 55 %).
    static void paintTile(QPainter& p, const QRectF& tile, const QStringList& icon);

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    QString title_, body_;
    bool leads_;
};

// A round icon button: the icon in a colour role, with a tip for its name.
class IconTap : public PressScale {
public:
    IconTap(QStringList icon, double size, ColourRole colour, const QString& tip, Action action,
            QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(size_ + 14), int(size_ + 14)); }

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    double size_;
    ColourRole colour_;
};

// One segment per step, 3 px tall, 4 px apart; segment i is filled in the
// accent up to clamp(x + 1 - i, 0, 1) of its length.
class StepTrack : public QWidget {
public:
    explicit StepTrack(int count, QWidget* parent = nullptr);
    void setPosition(double x);
    double position() const { return x_; }
    static double fillOf(int segment, double x);
    QSize sizeHint() const override { return QSize(200, 3); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_;
    double x_ = 0;
};

}  // namespace zenfa::kit
