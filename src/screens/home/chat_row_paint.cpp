#include "screens/home/chat_row_paint.h"
#include "screens/home/home_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include "app/contacts/room_links.h"
#include "l10n/l10n.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/badges.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/kit/typing_mark.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

constexpr std::int64_t kRoomJoinWait = 120'000;

const QStringList& pinIcon() {
    static const QStringList l{"M9 4h6", "M10 4v6l-3 4h10l-3-4V4", "M12 14v6"};
    return l;
}
const QStringList& muteIcon() {
    static const QStringList l{"M6 16V11a6 6 0 0 1 9-5.2", "M18 11v5l1.5 2H8", "M10 20.5h4", "M4 4l16 16"};
    return l;
}

// A box measured from the start edge, mirrored in right-to-left text.
struct Lane {
    QRectF row;
    bool rtl;
    QRectF at(double x, double y, double w, double h) const {
        return rtl ? QRectF(row.right() - x - w, y, w, h) : QRectF(row.left() + x, y, w, h);
    }
};

double textWidth(const QFont& f, const QString& s) { return QFontMetricsF(f).horizontalAdvance(s); }

void drawLine(QPainter& p, const QFont& f, const QColor& c, const QRectF& box, const QString& text, bool rtl) {
    p.setFont(f);
    p.setPen(c);
    const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.width());
    p.drawText(box, int(Qt::AlignVCenter) | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

// The unread background with its start-edge bar, the open chat's mark, the keyboard's row.
void paintGround(QPainter& p, const QRectF& r, bool unread, const RowExtras& x) {
    p.setPen(Qt::NoPen);
    if (x.open) {
        const QRectF back = r.adjusted(6, 0, -6, 0);
        p.setBrush(VeskColors::surface3());
        p.drawRoundedRect(back, 12, 12);
        const QRectF bar(x.rtl ? back.right() - 3 : back.left(), back.top() + 14, 3, std::max(0.0, back.height() - 28));
        p.setBrush(VeskColors::amberText());
        p.drawRoundedRect(bar, 2, 2);
    } else if (unread) {
        p.fillRect(r, faded(VeskColors::amber(), 0.06));
        p.fillRect(QRectF(x.rtl ? r.right() - 2 : r.left(), r.top(), 2, r.height()), VeskColors::amber());
    }
    if (x.current) p.fillRect(r, faded(VeskColors::amber(), 0.05));
}

// An accent pill at least 18 wide ending at `endX`, with `text` in its middle; gives its width.
double paintPill(QPainter& p, const Lane& lane, double endX, double midY, const QString& text, const QFont& f, double pad) {
    const double w = std::max(18.0, textWidth(f, text) + pad);
    const QRectF box = lane.at(endX - w, midY - 9, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::amber());
    p.drawRoundedRect(box, 9, 9);
    p.setFont(f);
    p.setPen(VeskColors::onAmber());
    p.drawText(box, Qt::AlignCenter, text);
    return w;
}

// The unread pill (up to 99); 0 wide when nothing is unread.
double paintCount(QPainter& p, const Lane& lane, double endX, double midY, std::int64_t count) {
    if (count <= 0) return 0;
    const QString t = kit::countBadgeText(int(std::min<std::int64_t>(count, 1000)), 99);
    return paintPill(p, lane, endX, midY, t, VeskType::mono(10, {.weight = 600}).font(), 10);
}

// The "@" pill of a mention.
double paintMention(QPainter& p, const Lane& lane, double endX, double midY) {
    return paintPill(p, lane, endX, midY, "@", VeskType::mono(11, {.weight = 700}).font(), 8);
}

// "Draft:" and the draft text.
void paintDraft(QPainter& p, const Lane& lane, const QRectF& line, const std::string& draft) {
    const QFont label = VeskType::sans({.size = 12, .weight = 600}).font();
    const QString word = q(l10n().homeDraftLabel());
    const double lw = textWidth(label, word);
    const double x0 = lane.rtl ? lane.row.right() - line.right() : line.left() - lane.row.left();
    drawLine(p, label, VeskColors::amberText(), lane.at(x0, line.top(), lw, line.height()), word, lane.rtl);
    // The text follows the label on the reading side, whatever its own script.
    const double rest = std::max(0.0, line.width() - lw - 4);
    drawLine(p, VeskType::sans({.size = 12}).font(), VeskColors::text(), lane.at(x0 + lw + 4, line.top(), rest, line.height()),
             q(draft), lane.rtl);
}

// "Typing" and the dots.
void paintTyping(QPainter& p, const Lane& lane, const QRectF& line, std::optional<double> phase) {
    const VeskTextStyle style = kit::typingStyle(12);
    const QFont f = style.font();
    const QString word = q(l10n().typingNow());
    const double w = std::min(line.width(), textWidth(f, word));
    const double x0 = lane.rtl ? lane.row.right() - line.right() : line.left() - lane.row.left();
    drawLine(p, f, style.color, lane.at(x0, line.top(), w, line.height()), word, lane.rtl);
    const QSizeF dots = kit::typingMarkSize();
    const QRectF box = lane.at(x0 + w + 0.4 * 12, line.center().y() - dots.height() / 2, dots.width(), dots.height());
    kit::paintTypingMark(p, box.topLeft(), style.color, phase);
}

int lineHeight(double size) { return int(std::ceil(size * 1.5)); }

}  // namespace

int chatRowHeight() { return 2 * kChatRowPadV + std::max(44, lineHeight(14) + 2 + lineHeight(12)); }
int groupRowHeight() { return 2 * kGroupRowPadV + std::max(36, lineHeight(14) + 2 + lineHeight(12)); }
constexpr int kGroupsHeadTop = 40;
constexpr int kExpiredLineH = 16;
int groupsHeadHeight(bool expiredLine) { return kGroupsHeadTop + (expiredLine ? kExpiredLineH : 0); }
int chatsHeadHeight() { return 10 + 36; }

std::string chatSecondLine(const ContactPreview& c) {
    const std::string line = c.lastLine.value_or("");
    if (line.find("zenfa://room?") != std::string::npos) return std::string(l10n().homeRoomInvite());
    return line;
}

std::string chatStatus(const ContactPreview& c, const RowExtras& x) {
    if (!c.blocked && x.queued) return std::string(l10n().homeQueued());
    if (c.blocked) return std::string(l10n().homeBlocked());
    return relTime(c.lastAt, x.nowMs);
}

namespace {

// The first line's end marks (pin, mute) and status; gives the x where they begin.
double paintEnd(QPainter& p, const Lane& lane, double top, double h, bool pinned, bool muted, const QString& status,
                const QFont& statusFont, const QColor& statusColor) {
    double x = lane.row.width() - kRowPadH;
    if (!status.isEmpty()) {
        const double w = textWidth(statusFont, status);
        x -= w;
        drawLine(p, statusFont, statusColor, lane.at(x, top, w + 1, h), status, lane.rtl);
    }
    const QColor markColor = VeskColors::text3();
    if (muted) {
        x -= 4 + 12;
        kit::paintStrokeIcon(p, lane.at(x, top + (h - 12) / 2, 12, 12), muteIcon(), markColor, 1.8);
    }
    if (pinned) {
        x -= 4 + 11;
        kit::paintStrokeIcon(p, lane.at(x, top + (h - 11) / 2, 11, 11), pinIcon(), markColor, 1.8);
    }
    return x;
}

// Starts a row: the painter saved, its ground, its lane and the face's box.
struct RowStart {
    Lane lane;
    QRectF face;
};
RowStart startRow(QPainter& p, const QRectF& r, bool unread, const RowExtras& x, double faceSize) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintGround(p, r, unread, x);
    const Lane lane{r, x.rtl};
    return {lane, lane.at(kRowPadH, r.top() + (r.height() - faceSize) / 2, faceSize, faceSize)};
}

}  // namespace

void paintChatRow(QPainter& p, const QRectF& r, const ContactPreview& c, const RowExtras& x) {
    const bool unread = c.unread > 0;
    const auto [lane, face] = startRow(p, r, unread, x, 44);
    // The face, dimmed when blocked, with the verified tick on its bottom end corner.
    p.save();
    if (c.blocked) p.setOpacity(0.4);
    kit::paintAvatar(p, face, QString::fromStdString(c.faceKey.empty() ? c.id : c.faceKey),
                     c.avatar ? std::optional<long long>(*c.avatar) : std::nullopt);
    if (c.verified) {
        const QRectF tick(x.rtl ? face.left() - 1 : face.right() - 13, face.bottom() - 13, 14, 14);
        p.setPen(QPen(VeskColors::surface(), 1.5));
        p.setBrush(VeskColors::amber());
        p.drawEllipse(tick);
        kit::paintStrokeIcon(p, tick.adjusted(3, 3, -3, -3), kit::icons::check(), VeskColors::surface(), 3);
    }
    p.restore();
    const double textX = kRowPadH + 44 + 12;
    const double l1 = lineHeight(14), l2 = lineHeight(12);
    const double top = r.top() + (r.height() - (l1 + 2 + l2)) / 2;
    const QFont statusFont = VeskType::mono(10.5, {.weight = unread ? 600 : 400}).font();
    const QString status = q(chatStatus(c, x));
    const bool queued = !c.blocked && x.queued;
    const QFont usedStatus = queued ? VeskType::mono(10, {.letter = 0.08}).font() : statusFont;
    const QColor statusColor = queued ? VeskColors::text() : unread ? VeskColors::amberText() : VeskColors::text2();
    const double endX = paintEnd(p, lane, top, l1, c.pinned, c.muted, status, usedStatus, statusColor);
    const QFont nameFont = VeskType::sans({.size = 14, .weight = unread ? 600 : 500}).font();
    const QString name = q(c.nickname && !c.nickname->empty() ? *c.nickname : c.id);
    drawLine(p, nameFont, c.blocked ? VeskColors::text3() : VeskColors::text(),
             lane.at(textX, top, std::max(0.0, endX - 8 - textX), l1), name, x.rtl);
    // Second line: typing, the draft, or the last line; the count at its end.
    const double countW = paintCount(p, lane, r.width() - kRowPadH, top + l1 + 2 + l2 / 2, c.unread);
    const double lineW = std::max(0.0, r.width() - kRowPadH - textX - (countW > 0 ? countW + 8 : 0));
    const QRectF line = lane.at(textX, top + l1 + 2, lineW, l2);
    if (x.typing && !c.blocked) paintTyping(p, lane, line, x.typingPhase);
    else if (x.draft && !c.blocked) paintDraft(p, lane, line, *x.draft);
    else
        drawLine(p, VeskType::sans({.size = 12}).font(), unread ? VeskColors::text() : VeskColors::text2(), line,
                 q(chatSecondLine(c)), x.rtl);
    p.restore();
}

std::optional<RoomLine> roomLine(const GroupPreview& g, std::int64_t now, bool full) {
    if (!g.expiresAt || g.endLine || g.memberCount == 0) return std::nullopt;
    const auto& t = l10n();
    if (g.joiningAt && *g.joiningAt >= 1) {
        if (full) return RoomLine{std::string(t.roomJoinFullShort()), VeskColors::amberText()};
        const std::int64_t since = now - *g.joiningAt;
        if (since >= 0 && since < kRoomJoinWait)
            return RoomLine{std::string(t.roomJoinWaitingToJoin()), VeskColors::violetText()};
        return RoomLine{std::string(t.roomJoinNotAnswering()), VeskColors::amberText()};
    }
    const std::int64_t left = *g.expiresAt - now;
    QColor tone;
    switch (countdownTone(left)) {
    case CountdownTone::rose: tone = VeskColors::roseText(); break;
    case CountdownTone::amber: tone = VeskColors::amberText(); break;
    case CountdownTone::calm: tone = VeskColors::text2(); break;
    }
    return RoomLine{countdownLabel(left), tone};
}

std::optional<std::int64_t> roomLineTick(const GroupPreview& g, std::int64_t now) {
    if (!g.expiresAt || g.endLine || g.memberCount == 0) return std::nullopt;
    if (g.joiningAt && *g.joiningAt >= 1) {
        const std::int64_t since = now - *g.joiningAt;
        if (since >= 0 && since < kRoomJoinWait) return kRoomJoinWait - since;
        return std::nullopt;
    }
    const std::int64_t left = *g.expiresAt - now;
    if (left < 0) return std::nullopt;
    return countdownTick(left);
}

void paintGroupRow(QPainter& p, const QRectF& r, const GroupPreview& g, const RowExtras& x) {
    const bool unread = g.unread > 0;
    const bool ended = g.endLine.has_value() || g.memberCount == 0;
    const bool room = g.expiresAt.has_value();
    const auto [lane, face] = startRow(p, r, unread, x, 36);
    QColor fill, border, letter;
    if (ended) {
        fill = VeskColors::surface2();
        border = VeskColors::line2();
        letter = VeskColors::text2();
    } else if (room) {
        fill = faded(VeskColors::violet(), 0.14);
        border = faded(VeskColors::violet(), 0.35);
        letter = VeskColors::violetText();
    } else {
        fill = VeskColors::amberSoft();
        border = faded(VeskColors::amber(), 0.35);
        letter = VeskColors::amberText();
    }
    p.setPen(QPen(border, 0.6));
    p.setBrush(fill);
    p.drawRoundedRect(face, 10, 10);
    QString first = "\u00B7";
    const QString name = q(g.name);
    if (!name.isEmpty()) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        const qsizetype end = finder.toNextBoundary();
        first = name.left(end > 0 ? end : 1).toUpper();
    }
    p.setFont(VeskType::serif(18, {.italic = true}).font());
    p.setPen(letter);
    p.drawText(face, Qt::AlignCenter, first);

    const double textX = kRowPadH + 36 + 12;
    const double l1 = lineHeight(14), l2 = lineHeight(12);
    const double top = r.top() + (r.height() - (l1 + 2 + l2)) / 2;
    double endX = r.width() - kRowPadH;
    if (g.lastAt) {
        const QFont f = VeskType::mono(10.5, {.weight = unread ? 600 : 400}).font();
        const QString t = q(relTime(g.lastAt, x.nowMs));
        const double w = textWidth(f, t);
        endX -= w;
        drawLine(p, f, unread ? VeskColors::amberText() : VeskColors::text2(), lane.at(endX, top, w + 1, l1), t, x.rtl);
        endX -= 8;
    }
    drawLine(p, VeskType::sans({.size = 14, .weight = unread ? 600 : 500}).font(),
             ended ? VeskColors::text2() : VeskColors::text(), lane.at(textX, top, std::max(0.0, endX - textX), l1), name,
             x.rtl);
    const double mid = top + l1 + 2 + l2 / 2;
    double end = r.width() - kRowPadH;
    const double countW = paintCount(p, lane, end, mid, g.unread);
    if (countW > 0) end -= countW + 6;
    if (g.mentioned && !ended) end -= paintMention(p, lane, end, mid) + 8;
    else if (countW > 0) end -= 2;
    const QRectF line = lane.at(textX, top + l1 + 2, std::max(0.0, end - textX), l2);
    if (ended) {
        QFont f = VeskType::sans({.size = 12}).font();
        f.setItalic(true);
        drawLine(p, f, VeskColors::text2(), line, q(g.endLine.value_or("")), x.rtl);
    } else if (auto rl = room ? roomLine(g, x.nowMs, x.roomFull) : std::nullopt) {
        drawLine(p, VeskType::mono(10).font(), rl->color, line, q(rl->text), x.rtl);
    } else if (x.draft) {
        paintDraft(p, lane, line, *x.draft);
    } else if (!g.lastLine) {
        drawLine(p, VeskType::mono(10).font(), VeskColors::text(), line, q(l10n().groupInfo1Member(g.memberCount)), x.rtl);
    } else {
        drawLine(p, VeskType::sans({.size = 12}).font(), unread ? VeskColors::text() : VeskColors::text2(), line,
                 q(*g.lastLine), x.rtl);
    }
    p.restore();
}

void paintDevRow(QPainter& p, const QRectF& r, const DevLine& d, const RowExtras& x) {
    const bool unread = d.unread > 0;
    const auto [lane, face] = startRow(p, r, unread, x, 44);
    kit::paintAvatar(p, face, QString::fromStdString(d.chatId), std::nullopt);
    p.setPen(QPen(VeskColors::amber(), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face.adjusted(-1, -1, 1, 1));
    const double textX = kRowPadH + 44 + 12;
    const double l1 = lineHeight(14), l2 = lineHeight(12);
    const double top = r.top() + (r.height() - (l1 + 2 + l2)) / 2;
    const QString status = x.queued ? q(l10n().homeQueued()) : q(relTime(d.lastAt, x.nowMs));
    const QFont sf = x.queued ? VeskType::mono(10, {.letter = 0.08}).font()
                              : VeskType::mono(10.5, {.weight = unread ? 600 : 400}).font();
    const QColor sc = x.queued ? VeskColors::text() : unread ? VeskColors::amberText() : VeskColors::text2();
    const double endX = paintEnd(p, lane, top, l1, d.pinned, d.muted, status, sf, sc);
    drawLine(p, VeskType::sans({.size = 14, .weight = unread ? 600 : 500}).font(), VeskColors::text(),
             lane.at(textX, top, std::max(0.0, endX - 6 - textX), l1), q(l10n().devRowTitle()), x.rtl);
    const double countW = paintCount(p, lane, r.width() - kRowPadH, top + l1 + 2 + l2 / 2, d.unread);
    const double lineW = std::max(0.0, r.width() - kRowPadH - textX - (countW > 0 ? countW + 8 : 0));
    drawLine(p, VeskType::sans({.size = 12}).font(), unread ? VeskColors::text() : VeskColors::text2(),
             lane.at(textX, top + l1 + 2, lineW, l2), d.lastLine ? q(*d.lastLine) : q(l10n().devWelcome()), x.rtl);
    p.restore();
}

void paintSectionHead(QPainter& p, const QRectF& r, const QString& title, double topGap, bool rtl) {
    p.save();
    const QFont f = VeskType::mono(10, {.letter = 0.14, .weight = 600}).font();
    const QRectF box = r.adjusted(kRowPadH + 4, topGap, -(kRowPadH + 4), 0);
    drawLine(p, f, VeskColors::text2(), box, title.toUpper(), rtl);
    p.restore();
}

namespace {

const QStringList kTimerGlyph{"M12 21a8 8 0 1 0 0-16a8 8 0 1 0 0 16", "M12 9v4l2.5 1.5", "M10 2.5h4"};
const QStringList kAddGlyph{"M12 5v14", "M5 12h14"};
constexpr double kPillHeight = 24, kPillPad = 9, kPillIcon = 13, kPillGap = 4;

QFont pillFont() { return VeskType::mono(10, {.letter = 0.06, .weight = 500}).font(); }
QString pillLabel(HeadAction a) { return q(a == HeadAction::room ? l10n().homeRoom() : l10n().homeNew()); }
QColor pillColour(HeadAction a) { return a == HeadAction::room ? VeskColors::violet() : VeskColors::amber(); }

}  // namespace

std::vector<HeadPill> groupsHeadPills(const QRectF& head, bool rtl) {
    // From the end edge: "New" last, "Room" before it, 6 apart.
    std::vector<HeadPill> pills;
    double end = head.width() - (kRowPadH + 4);
    const double top = head.top() + (std::min<double>(head.height(), kGroupsHeadTop) - kPillHeight) / 2;
    for (HeadAction a : {HeadAction::newGroup, HeadAction::room}) {
        const double w = kPillPad + kPillIcon + kPillGap + QFontMetricsF(pillFont()).horizontalAdvance(pillLabel(a)) + kPillPad;
        const double x = rtl ? head.left() + head.width() - end : head.left() + end - w;
        pills.insert(pills.begin(), {a, QRectF(x, top, w, kPillHeight)});
        end -= w + 6;
    }
    return pills;
}

void paintGroupsHead(QPainter& p, const QRectF& whole, bool rtl, std::optional<HeadAction> pressed,
                     const std::optional<std::string>& expiredRoom) {
    const QRectF r(whole.left(), whole.top(), whole.width(), std::min<double>(whole.height(), kGroupsHeadTop));
    if (expiredRoom)
        drawLine(p, VeskType::mono(10).font(), VeskColors::violetText(),
                 QRectF(whole.left() + kRowPadH, r.bottom(), std::max(0.0, whole.width() - 2 * kRowPadH), kExpiredLineH - 2),
                 q(l10n().homeRoomExpired(*expiredRoom)), rtl);
    const auto pills = groupsHeadPills(r, rtl);
    double taken = 0;
    for (const HeadPill& pill : pills) taken += pill.rect.width() + 6;
    QRectF titleBox = r;
    if (rtl) titleBox.setLeft(r.left() + taken);
    else titleBox.setRight(r.right() - taken);
    paintSectionHead(p, titleBox, q(l10n().homeGroups()), 0, rtl);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (const HeadPill& pill : pills) {
        const QColor c = pillColour(pill.action);
        QRectF box = pill.rect;
        if (pressed == pill.action) {  // shrinks to 0.92 while pressed
            const QPointF mid = box.center();
            box = QRectF(mid.x() - box.width() * 0.46, mid.y() - box.height() * 0.46, box.width() * 0.92, box.height() * 0.92);
        }
        QColor fill = c;
        fill.setAlphaF(0.10);
        QColor rim = c;
        rim.setAlphaF(0.30);
        p.setPen(QPen(rim, 0.5));
        p.setBrush(fill);
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const double iconX = rtl ? box.right() - kPillPad - kPillIcon : box.left() + kPillPad;
        kit::paintStrokeIcon(p, QRectF(iconX, box.center().y() - kPillIcon / 2, kPillIcon, kPillIcon),
                             pill.action == HeadAction::room ? kTimerGlyph : kAddGlyph, c, 1.6);
        const double textW = box.width() - 2 * kPillPad - kPillIcon - kPillGap;
        const double textX = rtl ? box.left() + kPillPad : iconX + kPillIcon + kPillGap;
        drawLine(p, pillFont(), VeskColors::wordsIn(c), QRectF(textX, box.top(), textW, box.height()),
                 pillLabel(pill.action), rtl);
    }
    p.restore();
}

}  // namespace zenfa::home
