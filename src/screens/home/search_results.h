// What the search page shows once a search has run: rows of chats found by
// name and, per chat, a card of its message hits (the first 3, or 9 photos
// in a grid, with a "more" button for the rest), every shown text with the
// typed words lit. A chat whose screenshot rule hides its contents shows
// only how many hits it keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/db/rows/row_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/motion/frame_clock.h"

class QPainter;

namespace zenfa::home {

struct NameHit;
struct ChatHits;
struct MessageHit;

using OpenAt = std::function<void(std::optional<std::string> group, std::optional<std::string> peer,
                                  std::optional<std::string> uid)>;

// The face of a result: a group's letter square, the developer's face, or the contact's avatar.
void paintResultFace(QPainter& p, const QRectF& box, const std::optional<std::string>& groupId,
                     const std::optional<std::string>& peer, std::optional<std::int64_t> avatar, const QString& name);

// The hits a block shows: all when all are shown, else the first 9 photos or 3 others.
int shownHitCount(const ChatHits& block, SearchKind kind, bool allShown);
// Columns of the photo grid at an inner width (3; on the computer at least ⌈(W + 4) ÷ 164⌉).
int photoColumns(double width, bool desktop);

class NameRow : public kit::PressScale {
public:
    NameRow(const NameHit& hit, const QString& query, kit::PressScale::Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(320, 56); }

protected:
    void paintContent(QPainter& p) override;

private:
    std::optional<std::string> group_, peer_;
    std::optional<std::int64_t> avatar_;
    QString name_, line_, query_;
};

class HitRow : public kit::PressScale {
public:
    HitRow(const MessageHit& hit, const QString& query, bool inGroup, kit::PressScale::Action tap,
           QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    // The lead picture, none when the row shows an icon or nothing.
    QWidget* picture() const { return picture_; }
    // "bars", "camera", "page", "picture", or empty.
    const char* iconName() const { return icon_; }
    const QString& body() const { return body_; }

protected:
    void paintContent(QPainter& p) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double textLeft() const;
    QString who_, time_, body_, query_;
    bool outgoing_, inGroup_;
    const char* icon_ = "";
    QWidget* picture_ = nullptr;
};

// One chat's card of hits.
class ChatBlock : public QWidget {
public:
    ChatBlock(const ChatHits& block, const QString& query, SearchKind kind, bool allShown, bool desktop, OpenAt open,
              std::function<void()> showAll, QWidget* parent = nullptr);
    // The card's taps in order: head, then its kept line, hit rows or tiles, then "more".
    const std::vector<QPointer<kit::PressScale>>& taps() const { return taps_; }
    kit::PressScale* more() const { return more_; }
    int tileCount() const { return int(tiles_.size()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int layOut(int width, bool place);
    int naturalHeight(int width) const;
    std::vector<QPointer<kit::PressScale>> taps_;
    kit::PressScale* head_ = nullptr;
    QWidget* kept_ = nullptr;
    std::vector<HitRow*> rows_;
    std::vector<kit::PressScale*> tiles_;
    kit::PressScale* more_ = nullptr;
    bool desktop_;
    // A block that grows (all shown) eases to its new height over 240 ms.
    motion::Motion grow_{1.0};
    int from_ = 0;
};

}  // namespace zenfa::home
