#include "widgets/kit/desk_menu.h"

#include <algorithm>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::kit {

namespace {

constexpr int kPad = 6;          // inside the card
constexpr int kRowH = 34;        // a row with one line
constexpr int kSubRowH = 48;     // a row with a second line
constexpr int kRuleGap = 4;      // space around a group rule
constexpr int kReactH = 44;      // the quick-reaction row
constexpr int kReactW = 38;      // one reaction's cell
constexpr int kMinW = 200;
constexpr int kMaxW = 320;
constexpr int kIcon = 16;

QFont labelFont(bool danger) { return VeskType::sans({.size = 13.5, .weight = danger ? 500 : 400}).font(); }
QFont subFont() { return VeskType::sans({.size = 11.5}).font(); }
QFont noteFont() { return VeskType::sans({.size = 12}).font(); }

QColor labelColour(const DeskMenuItem& item) {
    if (!item.onTap) return VeskColors::text3();
    if (item.danger) return VeskColors::roseText();
    return item.tint.value_or(VeskColors::text());
}

QColor iconColour(const DeskMenuItem& item) {
    if (!item.onTap) return VeskColors::text3();
    if (item.danger) return VeskColors::roseText();
    return item.tint.value_or(VeskColors::text2());
}

// The wash under the row the pointer or the keyboard is on.
QColor washOf(bool danger) {
    QColor c = danger ? VeskColors::rose() : VeskColors::text();
    c.setAlphaF(danger ? 0.07 : 0.06);
    return c;
}

}  // namespace

QStringList deskReactionEmojis() {
    return {QStringLiteral("\u2764\ufe0f"), QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F602"),
            QStringLiteral("\U0001F62E"), QStringLiteral("\U0001F622"), QStringLiteral("\U0001F525")};
}

DeskMenu::DeskMenu(QString label, DeskMenuGroups groups, std::optional<DeskReactions> reactions, QString note,
                   QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      groups_(std::move(groups)), reactions_(std::move(reactions)), note_(std::move(note)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(label);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    std::erase_if(groups_, [](const auto& g) { return g.empty(); });
    layoutRows();
    resize(size_);
}

void DeskMenu::layoutRows() {
    rows_.clear();
    int width = kMinW;
    const QFontMetrics label(labelFont(false)), strong(labelFont(true)), sub(subFont());
    for (const auto& group : groups_)
        for (const auto& item : group) {
            int w = kPad * 2 + 12 + kIcon + 12 + (item.danger ? strong : label).horizontalAdvance(item.label) + 12;
            if (!item.sub.isEmpty()) w = std::max(w, kPad * 2 + 40 + sub.horizontalAdvance(item.sub) + 12);
            if (item.ticked) w += 10 + kIcon;
            width = std::max(width, w);
        }
    if (reactions_) width = std::max(width, kPad * 2 + kReactW * int(reactions_->emojis.size()));
    width = std::min(width, kMaxW);

    int y = kPad;
    if (reactions_) y += kReactH + kRuleGap * 2 + 1;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const bool rule = g > 0;
        if (rule) y += kRuleGap * 2 + 1;
        for (std::size_t i = 0; i < groups_[g].size(); ++i) {
            const auto& item = groups_[g][i];
            const int h = item.sub.isEmpty() ? kRowH : kSubRowH;
            rows_.push_back({item, QRect(kPad, y, width - kPad * 2, h), rule && i == 0});
            y += h;
        }
    }
    noteBox_ = {};
    if (!note_.isEmpty()) {
        const QFontMetrics nm(noteFont());
        const QRect r = nm.boundingRect(QRect(0, 0, width - kPad * 2 - 24, 1000), Qt::TextWordWrap, note_);
        y += kRuleGap * 2 + 1;
        noteBox_ = QRect(kPad + 12, y + 4, width - kPad * 2 - 24, r.height());
        y += r.height() + 10;
    }
    size_ = QSize(width, y + kPad);
}

QSize DeskMenu::sizeHint() const { return size_; }

QRect DeskMenu::rowBox(int i) const {
    if (i < 0 || i >= rowCount()) return {};
    return rows_[static_cast<std::size_t>(i)].box;
}

QRect DeskMenu::reactionBox(int i) const {
    if (!reactions_ || i < 0 || i >= reactions_->emojis.size()) return {};
    const int n = int(reactions_->emojis.size());
    const int cell = (size_.width() - kPad * 2) / n;
    return QRect(kPad + i * cell, kPad, cell, kReactH);
}

QPoint DeskMenu::kept(QPoint corner) const {
    QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return corner;
    const QRect room = screen->availableGeometry();
    if (corner.x() + size_.width() > room.right()) corner.rx() -= size_.width();
    if (corner.y() + size_.height() > room.bottom()) corner.ry() -= size_.height();
    corner.setX(std::clamp(corner.x(), room.left(), std::max(room.left(), room.right() - size_.width())));
    corner.setY(std::clamp(corner.y(), room.top(), std::max(room.top(), room.bottom() - size_.height())));
    return corner;
}

void DeskMenu::popupAt(const QPoint& globalSpot) {
    move(kept(globalSpot));
    show();
    setFocus();
}

void DeskMenu::popupUnder(const QRect& r) {
    QPoint corner(r.left(), r.bottom() + 4);
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (screen && corner.y() + size_.height() > screen->availableGeometry().bottom())
        corner.setY(r.top() - 4 - size_.height());
    move(kept(corner));
    show();
    setFocus();
}

void DeskMenu::runRow(int i) {
    if (i < 0 || i >= rowCount()) return;
    const DeskMenuItem item = rows_[static_cast<std::size_t>(i)].item;
    if (!item.onTap) return;
    if (item.closesFirst) {
        close();
        item.onTap();
    } else {
        item.onTap();
    }
}

void DeskMenu::pickReaction(int i) {
    if (!reactions_ || i < 0 || i >= reactions_->emojis.size()) return;
    const QString emoji = reactions_->emojis[i];
    auto pick = reactions_->onPick;
    close();
    if (pick) pick(emoji);
}

void DeskMenu::stepRow(int step) {
    const int n = rowCount();
    if (n == 0) return;
    for (int k = 1; k <= n; ++k) {
        const int base = current_ >= 0 ? current_ : (step > 0 ? -1 : n);
        const int i = ((base + step * k) % n + n) % n;
        if (rows_[static_cast<std::size_t>(i)].item.onTap) {
            current_ = i;
            update();
            return;
        }
    }
}

void DeskMenu::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        stepRow(1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        stepRow(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        runRow(current_);
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

int DeskMenu::rowAt(const QPoint& p) const {
    for (int i = 0; i < rowCount(); ++i)
        if (rows_[static_cast<std::size_t>(i)].box.contains(p)) return i;
    return -1;
}

void DeskMenu::mouseMoveEvent(QMouseEvent* e) {
    const int i = rowAt(e->pos());
    int r = -1;
    if (reactions_)
        for (int k = 0; k < reactions_->emojis.size(); ++k)
            if (reactionBox(k).contains(e->pos())) r = k;
    const int next = i >= 0 && rows_[static_cast<std::size_t>(i)].item.onTap ? i : -1;
    if (next != current_ || r != hoverReaction_) {
        current_ = next;
        hoverReaction_ = r;
        update();
    }
}

void DeskMenu::leaveEvent(QEvent*) {
    hoverReaction_ = -1;
    update();
}

void DeskMenu::mouseReleaseEvent(QMouseEvent* e) {
    if (!rect().contains(e->pos())) {
        close();
        return;
    }
    if (reactions_)
        for (int k = 0; k < reactions_->emojis.size(); ++k)
            if (reactionBox(k).contains(e->pos())) {
                pickReaction(k);
                return;
            }
    if (e->button() == Qt::LeftButton) runRow(rowAt(e->pos()));
}

void DeskMenu::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!closedOnce_) {
        closedOnce_ = true;
        emit closed();
    }
}

void DeskMenu::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    p.fillPath(shape, VeskColors::surface2());
    p.setPen(QPen(VeskColors::line(), 0.5));
    p.drawPath(shape);

    auto rule = [&](int y) {
        p.setPen(QPen(VeskColors::line(), 0.5));
        p.drawLine(QPointF(kPad + 6, y + 0.5), QPointF(width() - kPad - 6, y + 0.5));
    };
    if (reactions_) {
        p.setFont(VeskType::sans({.size = 20}).font());
        for (int k = 0; k < reactions_->emojis.size(); ++k) {
            const QRect box = reactionBox(k);
            const bool mine = reactions_->emojis[k] == reactions_->current;
            if (mine || k == hoverReaction_) {
                QColor wash = mine ? VeskColors::amber() : VeskColors::text();
                wash.setAlphaF(mine ? 0.22 : 0.06);
                p.setPen(Qt::NoPen);
                p.setBrush(wash);
                p.drawEllipse(QRectF(box.center().x() - 17, box.center().y() - 17, 34, 34));
            }
            p.setPen(VeskColors::text());
            p.drawText(box, Qt::AlignCenter, reactions_->emojis[k]);
        }
        rule(kPad + kReactH + kRuleGap);
    }
    for (int i = 0; i < rowCount(); ++i) {
        const Row& row = rows_[static_cast<std::size_t>(i)];
        if (row.ruleAbove) rule(row.box.top() - kRuleGap - 1);
        if (i == current_) {
            QPainterPath wash;
            wash.addRoundedRect(QRectF(row.box), 8, 8);
            p.fillPath(wash, washOf(row.item.danger));
        }
        int x = row.box.left() + 12;
        if (!row.item.icon.isEmpty()) {
            const QRectF icon(x, row.box.center().y() - kIcon / 2.0 + 0.5, kIcon, kIcon);
            paintStrokeIcon(p, icon, row.item.icon, iconColour(row.item), 1.8);
        }
        x += kIcon + 12;
        int right = row.box.right() - 12;
        if (row.item.ticked) {
            const QRectF tick(right - kIcon, row.box.center().y() - kIcon / 2.0 + 0.5, kIcon, kIcon);
            if (*row.item.ticked) paintStrokeIcon(p, tick, icons::check(), VeskColors::amberText(), 2.0);
            right -= kIcon + 10;
        }
        const QRect text(x, row.box.top(), right - x, row.box.height());
        p.setPen(labelColour(row.item));
        p.setFont(labelFont(row.item.danger));
        const QFontMetrics fm(p.font());
        if (row.item.sub.isEmpty()) {
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(row.item.label, Qt::ElideRight, text.width()));
        } else {
            const QRect top(text.left(), text.top() + 7, text.width(), 19);
            p.drawText(top, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(row.item.label, Qt::ElideRight, top.width()));
            p.setFont(subFont());
            p.setPen(VeskColors::text2());
            const QRect bottom(text.left(), top.bottom() + 1, text.width(), 16);
            p.drawText(bottom, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(p.font()).elidedText(row.item.sub, Qt::ElideRight, bottom.width()));
        }
    }
    if (!noteBox_.isEmpty()) {
        rule(noteBox_.top() - 4 - kRuleGap - 1);
        p.setFont(noteFont());
        p.setPen(VeskColors::text2());
        p.drawText(noteBox_, Qt::TextWordWrap | Qt::AlignLeft, note_);
    }
}

}  // namespace zenfa::kit
