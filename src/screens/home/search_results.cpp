#include "screens/home/search_results.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "core/runtime/clock.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "screens/home/home_text.h"
#include "screens/home/search_screen.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/lit_text.h"
#include "widgets/kit/media_picture.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/text_guards.h"
#include "widgets/motion/curves.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

constexpr int kPad = 12;
constexpr int kHeadH = 48;
constexpr int kKeptH = 44;
constexpr int kMoreH = 40;
constexpr int kGap = 4;  // between photo tiles

const QStringList kBars{"M6 19v-6", "M12 19V5", "M18 19v-9"};
const QStringList kCamera{"M5 6h10v12H5z", "M15 10l4-2v8l-4-2"};
const QStringList kPage{"M7 3h7l4 4v14H7z", "M14 3v4h4"};
const QStringList kPicture{"M4 6h16v12H4z", "M4 15l5-4l4 3l3-2l4 3"};

bool rtlOf(const QWidget* w) { return w->layoutDirection() == Qt::RightToLeft; }

// A box measured from the start edge of `width`.
QRectF fromStart(bool rtl, double width, double x, double y, double w, double h) {
    return rtl ? QRectF(width - x - w, y, w, h) : QRectF(x, y, w, h);
}

Qt::Alignment startAlign(bool rtl) { return Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft); }

kit::LitStyle litStyle(const QString& text, QFont font, int lines, bool rtl) {
    const Qt::LayoutDirection around = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    return {std::move(font), VeskColors::text(), VeskColors::amberText(), lines, kit::writtenDir(text).value_or(around),
            around};
}

QString timeText(std::int64_t at) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(at);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMs());
    return q(when.date() == now.date() ? hourMinute(when) : dayMonthMaybeYear(when, now));
}

QFont bodyFont() { return VeskType::sans({.size = 13}).font(); }
QFont monoFont() { return VeskType::mono(10.5).font(); }

// A tappable line of text in a block: the kept line and the "more" button.
class BlockLine : public kit::PressScale {
public:
    BlockLine(QString text, QColor (*color)(), int weight, double scale, Action tap)
        : text_(std::move(text)), color_(color), weight_(weight) {
        setScaleFactor(scale);
        setLabel(text_);
        setRingRadius(10);
        setTap(std::move(tap));
    }

protected:
    void paintContent(QPainter& p) override {
        const bool rtl = rtlOf(this);
        kit::drawText(p, QRectF(kPad, 0, width() - 2 * kPad, height()), text_,
                      VeskType::sans({.size = 12.5, .weight = weight_}).font(), color_(), startAlign(rtl));
    }

private:
    QString text_;
    QColor (*color_)();
    int weight_;
};

// The head of a block: the chat's face, its name and, unless it keeps hits, the match count.
class BlockHead : public kit::PressScale {
public:
    BlockHead(const ChatHits& b, Action tap) : b_(b) {
        setScaleFactor(0.99);
        setLabel(q(b.name));
        setRingRadius(12);
        setTap(std::move(tap));
        if (b.kept == 0) count_ = q(l10n().searchMatches(std::int64_t(b.hits.size())));
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = rtlOf(this);
        const double w = width();
        paintResultFace(p, fromStart(rtl, w, kPad, (height() - 28) / 2.0, 28, 28), b_.groupId, b_.peer, b_.avatar,
                        q(b_.name));
        const QFont countFont = VeskType::mono(10.5).font();
        const double countW = count_.isEmpty() ? 0 : kit::textWidth(count_, countFont) + 1;
        if (countW > 0)
            kit::drawText(p, fromStart(rtl, w, w - kPad - countW, 0, countW, height()), count_, countFont,
                          VeskColors::amberText(), startAlign(rtl));
        const double x = kPad + 28 + 10;
        kit::drawText(p, fromStart(rtl, w, x, 0, std::max(0.0, w - x - kPad - (countW > 0 ? countW + 8 : 0)), height()),
                      q(b_.name), VeskType::sans({.size = 13.5, .weight = 600}).font(), VeskColors::text(),
                      startAlign(rtl));
    }

private:
    ChatHits b_;
    QString count_;
};

// One tile of the photo grid.
class Thumb : public kit::PressScale {
public:
    Thumb(const MessageHit& h, double side, Action tap) {
        setScaleFactor(0.96);
        setRingRadius(8);
        setTap(std::move(tap));
        const QString day = q(dayMonthMaybeYear(QDateTime::fromMSecsSinceEpoch(h.writtenAt)));
        const auto& t = l10n();
        if (!h.outgoing && !h.who.empty())
            setLabel(q(h.video ? t.a11yVideoFrom(h.who, day.toStdString()) : t.a11yPhotoFrom(h.who, day.toStdString())));
        else
            setLabel(q(h.video ? t.a11yVideoOn(day.toStdString()) : t.a11yPhotoOn(day.toStdString())));
        picture_ = new kit::MediaPicture(q(h.mediaPath.value_or("")), side, 8, this);
        picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintContent(QPainter&) override {}
    void resizeEvent(QResizeEvent*) override { picture_->setGeometry(rect()); }

private:
    kit::MediaPicture* picture_;
};

}  // namespace

void paintResultFace(QPainter& p, const QRectF& box, const std::optional<std::string>& groupId,
                     const std::optional<std::string>& peer, std::optional<std::int64_t> avatar, const QString& name) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double size = box.width();
    if (groupId) {
        p.setPen(QPen(faded(VeskColors::amber(), 0.35), 0.6));
        p.setBrush(VeskColors::amberSoft());
        p.drawRoundedRect(box, 0.3 * size, 0.3 * size);
        QString first = "\u00B7";
        if (!name.isEmpty()) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
            const qsizetype end = finder.toNextBoundary();
            first = name.left(end > 0 ? end : 1).toUpper();
        }
        p.setFont(VeskType::serif(0.45 * size, {.italic = true}).font());
        p.setPen(VeskColors::amberText());
        p.drawText(box, Qt::AlignCenter, first);
    } else if (peer && isDevId(*peer)) {
        kit::paintAvatar(p, box, q(*peer), std::nullopt);
        p.setPen(QPen(VeskColors::amber(), size >= 36 ? 1.5 : 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.adjusted(-0.5, -0.5, 0.5, 0.5));
    } else {
        kit::paintAvatar(p, box, q(peer.value_or("")), avatar ? std::optional<long long>(*avatar) : std::nullopt);
    }
    p.restore();
}

int shownHitCount(const ChatHits& block, SearchKind kind, bool allShown) {
    const int all = int(block.hits.size());
    if (allShown) return all;
    return std::min(all, kind == SearchKind::photos ? 9 : 3);
}

int photoColumns(double width, bool desktop) {
    if (!desktop) return 3;
    return std::max(3, int(std::ceil((width + 4) / 164.0)));
}

// ---- Name row ----

NameRow::NameRow(const NameHit& hit, const QString& query, Action tap, QWidget* parent)
    : group_(hit.groupId), peer_(hit.peer), avatar_(hit.avatar), name_(q(hit.name)), line_(q(hit.line)), query_(query) {
    setParent(parent);
    setScaleFactor(0.98);
    setRingRadius(12);
    setLabel(name_);
    setTap(std::move(tap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(56);
}

void NameRow::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = rtlOf(this);
    const double w = width();
    paintResultFace(p, fromStart(rtl, w, 4, 8, 40, 40), group_, peer_, avatar_, name_);
    const double x = 4 + 40 + 12, tw = std::max(0.0, w - x - 4);
    const kit::LitStyle style = litStyle(name_, VeskType::sans({.size = 14, .weight = 600}).font(), 1, rtl);
    const double nameH = kit::litTextHeight(name_, style, tw);
    const QFont lineFont = VeskType::mono(10.5).font();
    const double lineH = kit::textHeight(line_, lineFont, tw);
    const double top = (height() - nameH - 2 - lineH) / 2;
    kit::paintLitText(p, fromStart(rtl, w, x, top, tw, nameH), name_, kit::matchRanges(name_, query_), style);
    kit::drawText(p, fromStart(rtl, w, x, top + nameH + 2, tw, lineH), line_, lineFont, VeskColors::text2(),
                  startAlign(rtl));
}

// ---- Hit row ----

HitRow::HitRow(const MessageHit& hit, const QString& query, bool inGroup, Action tap, QWidget* parent)
    : who_(q(hit.who)), time_(timeText(hit.writtenAt)), query_(query), outgoing_(hit.outgoing), inGroup_(inGroup) {
    setParent(parent);
    setObjectName(q("hit_" + hit.uid));
    setScaleFactor(0.99);
    setRingRadius(10);
    setTap(std::move(tap));
    body_ = q(!hit.text.empty() ? hit.text : hit.fileName.value_or(""));
    if (hit.mediaPath && !hit.poll) {
        picture_ = new kit::MediaPicture(q(*hit.mediaPath), 40, 8, this);
        picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (hit.poll) {
        icon_ = "bars";
    } else if (hit.video) {
        icon_ = "camera";
    } else if (hit.fileName) {
        icon_ = "page";
    }
    setLabel(QStringList{who_, time_, body_}.join(", "));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

double HitRow::textLeft() const { return kPad + ((picture_ || *icon_) ? 40 + 10 : 0); }

int HitRow::heightForWidth(int w) const {
    const kit::Snippet s = kit::snippet(body_, {});
    const kit::LitStyle style = litStyle(s.text, bodyFont(), 3, rtlOf(this));
    const double bodyH = s.text.isEmpty() ? 0 : kit::litTextHeight(s.text, style, std::max(40.0, w - textLeft() - kPad));
    const double textH = 16 + 2 + bodyH;
    return int(std::ceil(10 + std::max(textH, (picture_ || *icon_) ? 40.0 : 0.0) + 10));
}

void HitRow::resizeEvent(QResizeEvent* e) {
    kit::PressScale::resizeEvent(e);
    if (picture_) picture_->setGeometry(fromStart(rtlOf(this), width(), kPad, 10, 40, 40).toRect());
}

void HitRow::paintContent(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = rtlOf(this);
    const double w = width();
    kit::paintHairline(p, QRectF(rect()), Qt::TopEdge, VeskColors::line());
    if (*icon_) {
        const QStringList* paths = icon_ == std::string_view("bars") ? &kBars
                                   : icon_ == std::string_view("camera") ? &kCamera
                                   : icon_ == std::string_view("page") ? &kPage : &kPicture;
        kit::paintStrokeIcon(p, fromStart(rtl, w, kPad + 9, 10 + 9, 22, 22), *paths, VeskColors::amber(), 1.7);
    }
    const double x = textLeft(), tw = std::max(0.0, w - x - kPad);
    const QFont mono = monoFont();
    const double timeW = kit::textWidth(time_, mono) + 1;
    kit::drawText(p, fromStart(rtl, w, w - kPad - timeW, 10, timeW, 16), time_, mono, VeskColors::text2(),
                  startAlign(rtl));
    if (inGroup_)
        kit::drawText(p, fromStart(rtl, w, x, 10, std::max(0.0, tw - timeW - 8), 16), who_, mono,
                      outgoing_ ? VeskColors::amberText() : VeskColors::text(), startAlign(rtl));
    if (body_.isEmpty()) return;
    const kit::Snippet s = kit::snippet(body_, kit::matchRanges(body_, query_));
    const kit::LitStyle style = litStyle(s.text, bodyFont(), 3, rtl);
    kit::paintLitText(p, fromStart(rtl, w, x, 10 + 16 + 2, tw, height()), s.text, s.ranges, style);
}

// ---- Block ----

ChatBlock::ChatBlock(const ChatHits& b, const QString& query, SearchKind kind, bool allShown, bool desktop, OpenAt open,
                     std::function<void()> showAll, QWidget* parent)
    : QWidget(parent), desktop_(desktop) {
    setObjectName(q("block_" + (b.groupId ? "g:" + *b.groupId : "p:" + b.peer.value_or(""))));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const auto g = b.groupId;
    const auto peer = b.peer;
    head_ = new BlockHead(b, [open, g, peer] { open(g, peer, std::nullopt); });
    head_->setParent(this);
    taps_.push_back(head_);
    if (b.kept > 0) {
        // Nothing of such a chat is shown: only how many hits it keeps.
        auto* kept = new BlockLine(q(l10n().searchKeptMatches(b.kept)), &VeskColors::text2, 400, 0.99,
                                   [open, g, peer] { open(g, peer, std::nullopt); });
        kept->setParent(this);
        kept->setObjectName("searchKept");
        kept_ = kept;
        taps_.push_back(kept);
        return;
    }
    const int shown = shownHitCount(b, kind, allShown);
    const bool grid = kind == SearchKind::photos;
    for (int i = 0; i < int(b.hits.size()); ++i) {
        const MessageHit& h = b.hits[std::size_t(i)];
        auto tap = [open, g, peer, uid = h.uid] { open(g, peer, uid); };
        kit::PressScale* item = nullptr;
        if (grid) {
            if (!h.mediaPath) continue;  // the grid shows pictures only
            auto* tile = new Thumb(h, 120, std::move(tap));
            tile->setObjectName(q("tile_" + h.uid));
            tiles_.push_back(tile);
            item = tile;
        } else {
            auto* row = new HitRow(h, query, g.has_value(), std::move(tap));
            rows_.push_back(row);
            item = row;
        }
        item->setParent(this);
        if (i >= shown) item->hide();
        taps_.push_back(item);
    }
    if (shown < int(b.hits.size())) {
        more_ = new BlockLine(q(l10n().searchMore(std::int64_t(b.hits.size()) - shown)), &VeskColors::amberText, 600,
                              0.95, {});
        more_->setParent(this);
        more_->setObjectName("searchMore");
        taps_.push_back(more_);
        more_->setTap([this, showAll = std::move(showAll)] {
            kit::haptic(kit::Haptic::selectionClick);
            from_ = height();
            for (auto* r : rows_) r->show();
            for (auto* t : tiles_) t->show();
            more_->hide();
            if (showAll) showAll();
            grow_.onChange([this] { updateGeometry(); });
            grow_.onDone([this] { updateGeometry(); });
            grow_.jumpTo(0);
            grow_.run(0, 1, Millis{240});
            updateGeometry();
        });
    }
}

int ChatBlock::layOut(int width, bool place) {
    const bool rtl = rtlOf(this);
    int y = 0;
    auto put = [&](QWidget* w, int x, int h, int wide) {
        if (place) w->setGeometry(fromStart(rtl, width, x, y, wide, h).toRect());
        y += h;
    };
    put(head_, 0, kHeadH, width);
    if (kept_) {
        put(kept_, 0, kKeptH, width);
        return y;
    }
    for (auto* r : rows_)
        if (!r->isHidden()) put(r, 0, r->heightForWidth(width), width);
    std::vector<kit::PressScale*> tiles;
    for (auto* t : tiles_)
        if (!t->isHidden()) tiles.push_back(t);
    if (!tiles.empty()) {
        const double inner = width - 2 * kPad;
        const int n = photoColumns(inner, desktop_);
        const double side = (inner - kGap * (n - 1)) / n;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const int col = int(i) % n, row = int(i) / n;
            if (place)
                tiles[i]->setGeometry(
                    fromStart(rtl, width, kPad + col * (side + kGap), y + row * (side + kGap), side, side).toRect());
        }
        const int rows = int((tiles.size() + std::size_t(n) - 1) / std::size_t(n));
        y += int(std::ceil(rows * side + (rows - 1) * kGap)) + kPad;
    }
    if (more_ && !more_->isHidden()) put(more_, 0, kMoreH, width);
    return y + (rows_.empty() || (more_ && !more_->isHidden()) ? 0 : 4);
}

int ChatBlock::naturalHeight(int width) const { return const_cast<ChatBlock*>(this)->layOut(width, false); }

int ChatBlock::heightForWidth(int w) const {
    const int full = naturalHeight(w);
    if (!grow_.running()) return full;
    const double t = motion::easeOutCubic(grow_.value());
    return int(std::lround(from_ + (full - from_) * t));
}

QSize ChatBlock::sizeHint() const { return QSize(360, heightForWidth(width() > 0 ? width() : 360)); }

void ChatBlock::resizeEvent(QResizeEvent*) { layOut(width(), true); }

void ChatBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(VeskColors::line(), 0.6));
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3), 14, 14);
}

}  // namespace zenfa::home
