#include "screens/home/saved_screen.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/db/rows/row_text.h"
#include "app/session/session.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "screens/home/card_page.h"
#include "screens/home/chat_door.h"
#include "screens/home/home_text.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/page_heads.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/motion/entrance.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

bool isVoiceName(const std::optional<std::string>& name) { return name && (*name == "voice.wav" || *name == "voice.ogg"); }

const QStringList kBookmark{"M7 4h10v16l-5-4l-5 4z"};

class Bookmark : public kit::PressScale {
public:
    Bookmark(bool saved, QWidget* parent) : PressScale(parent), saved_(saved) {
        setScaleFactor(0.85);
        setLabel(q(l10n().homeSaved()));
    }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r((width() - 18) / 2.0, (height() - 18) / 2.0, 18, 18);
        if (saved_) {
            QPainterPath path;
            path.moveTo(r.x() + r.width() * 7 / 24, r.y() + r.height() * 4 / 24);
            path.lineTo(r.x() + r.width() * 17 / 24, r.y() + r.height() * 4 / 24);
            path.lineTo(r.x() + r.width() * 17 / 24, r.y() + r.height() * 20 / 24);
            path.lineTo(r.x() + r.width() * 12 / 24, r.y() + r.height() * 16 / 24);
            path.lineTo(r.x() + r.width() * 7 / 24, r.y() + r.height() * 20 / 24);
            path.closeSubpath();
            p.fillPath(path, VeskColors::amber());
        }
        kit::paintStrokeIcon(p, r, kBookmark, saved_ ? VeskColors::amber() : VeskColors::text3(), 1.6);
    }

private:
    bool saved_;
};

class SavedCard : public kit::PressScale {
public:
    SavedCard(QString who, QString time, QColor tone, QString body, QWidget* parent)
        : PressScale(parent), who_(std::move(who)), time_(std::move(time)), tone_(std::move(tone)), body_(std::move(body)) {
        setScaleFactor(0.95);
    }
    Bookmark* mark = nullptr;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        QFontMetrics fm(VeskType::sans({.size = 13.5}).font());
        const int lines = std::min(4, std::max(1, fm.boundingRect(QRect(0, 0, w - 32, 10000), Qt::TextWordWrap, body_).height() /
                                                  std::max(1, fm.lineSpacing())));
        return 14 + 20 + 8 + lines * fm.lineSpacing() + 10 + 18 + 14;
    }
    QSize sizeHint() const override { return QSize(380, heightForWidth(380)); }
    QSize minimumSizeHint() const override { return QSize(200, heightForWidth(380)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (mark) mark->setGeometry(width() - 44, 0, 44, 40);
    }
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(VeskColors::line(), 1));
        p.setBrush(VeskColors::surface2());
        p.drawRoundedRect(box, 14, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(tone_);
        p.drawEllipse(QPointF(18.5, 24), 2.5, 2.5);
        QFont mono = VeskType::mono(11.5).font();
        p.setFont(mono);
        QFontMetrics mf(mono);
        const int timeW = mf.horizontalAdvance(time_);
        p.setPen(tone_);
        p.drawText(QRect(28, 14, width() - 28 - 52 - timeW - 8, 20), Qt::AlignVCenter | Qt::AlignLeft,
                   mf.elidedText(who_, Qt::ElideRight, width() - 28 - 52 - timeW - 8));
        p.setPen(VeskColors::text3());
        p.drawText(QRect(width() - 52 - timeW, 14, timeW, 20), Qt::AlignVCenter, time_);
        QFont sans = VeskType::sans({.size = 13.5}).font();
        p.setFont(sans);
        QFontMetrics fm(sans);
        const int bodyH = height() - 14 - 20 - 8 - 10 - 18 - 14;
        p.setPen(VeskColors::text());
        p.drawText(QRect(16, 42, width() - 32, bodyH), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, body_);
        const int y = height() - 14 - 18;
        kit::paintStrokeIcon(p, QRectF(16, y + 2, 14, 14), {"M5 5v6a3 3 0 0 0 3 3h11", "M15 10l4 4l-4 4"},
                             VeskColors::text3(), 1.6);
        p.setFont(mono);
        p.setPen(VeskColors::text3());
        p.drawText(QRect(36, y, width() - 52, 18), Qt::AlignVCenter, q(l10n().savedViewInChat()));
    }

private:
    QString who_, time_;
    QColor tone_;
    QString body_;
};

}  // namespace

QCoro::Task<SavedLoad> loadSaved(std::shared_ptr<const Session> session) {
    SavedLoad load;
    load.rows = co_await session->savedMessages();
    const RowList contacts = co_await session->contacts();
    for (const RowMap& c : contacts) {
        const std::string id = rowTextOr(c, "vesk_id");
        load.peerNames[id] = rowText(c, "nickname").value_or(id);
    }
    const bool fromGroup = std::any_of(load.rows.begin(), load.rows.end(), [](const RowMap& r) {
        return !rowTextOr(r, "group_id").empty();
    });
    if (fromGroup) {
        const RowList groups = co_await session->loadGroups();
        for (const RowMap& g : groups) load.groupNames[rowTextOr(g, "group_id")] = rowTextOr(g, "name");
    }
    co_return load;
}

std::string savedPreview(const RowMap& row) {
    const auto& t = l10n();
    if (!rowIsNull(row, "sticker")) return std::string(t.stickerLabel());
    const auto file = rowText(row, "file_name");
    if (isVoiceName(file)) return std::string(t.savedVoiceNote());
    if (file) return *file;
    if (!rowIsNull(row, "media_path")) return std::string(t.savedPhoto());
    return rowTextOr(row, "plaintext");
}

QColor savedAuthorColor(const std::string& peer) {
    std::uint32_t h = 0;
    for (QChar c : QString::fromStdString(peer)) h = (h * 31 + c.unicode()) & 0x7fffffffu;
    switch (h % 4) {
    case 1: return VeskColors::rose();
    case 2: return VeskColors::violet();
    case 3: return VeskColors::amber();
    default: return VeskColors::green();
    }
}

SavedScreen::SavedScreen(QWidget* parent) : QWidget(parent) {
    setObjectName("savedScreen");
    empty_ = new EmptyPicture(kBookmark, q(l10n().savedNothingSavedYet()), q(l10n().savedLongPressAnyMessageDesk()), this);
    scroll_ = makeCardPage(this, q(l10n().homeSaved()), empty_).scroll;
    load();
}

QCoro::Task<> SavedScreen::load() {
    std::weak_ptr<int> alive = alive_;
    SavedLoad load;
    try {
        load = co_await loadSaved(currentSession());
    } catch (const std::exception&) {
        co_return;  // the page keeps what it showed
    }
    if (alive.expired()) co_return;
    shown_ = std::move(load);
    loaded_ = true;
    redraw();
}

std::string SavedScreen::whoOf(const std::string& peer) const {
    if (isDevChat(peer)) return std::string(l10n().devRowTitle());
    if (auto it = shown_.peerNames.find(peer); it != shown_.peerNames.end()) return it->second;
    const bool roomKey = peer.size() == 64 && std::all_of(peer.begin(), peer.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return roomKey ? peer.substr(0, 6) : peer;
}

void SavedScreen::redraw() {
    if (!loaded_) return;
    const bool none = shown_.rows.empty();
    scroll_->setVisible(!none);
    empty_->setVisible(none);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    int position = 0;
    for (const RowMap& row : shown_.rows) {
        const std::string peer = rowTextOr(row, "peer_id");
        const std::string group = rowTextOr(row, "group_id");
        std::string who = whoOf(peer);
        if (!group.empty())
            if (auto it = shown_.groupNames.find(group); it != shown_.groupNames.end() && !it->second.empty())
                who += " · " + it->second;
        const std::int64_t at = rowWrittenAt(row);
        const QString time = at == 0 ? QString() : q(hourMinute(QDateTime::fromMSecsSinceEpoch(at)));
        auto* card = new SavedCard(q(who), time, savedAuthorColor(peer), q(savedPreview(row)), list);
        const std::string uid = rowTextOr(row, "msg_uid");
        card->setObjectName(q("saved_" + (uid.empty() ? std::to_string(position) : uid)));
        card->setTap([this, row] { open(row); });
        card->mark = new Bookmark(!leaving_.count(uid), card);
        if (!uid.empty()) card->mark->setTap([this, uid] { unsave(uid); });
        card->setEnabled(!leaving_.count(uid));
        motion::StaggerIn::apply(card, position++);
        column->addWidget(card);
    }
    column->addStretch(1);
    scroll_->setWidget(list);
    list->setAutoFillBackground(false);
}

QCoro::Task<> SavedScreen::open(RowMap row) {
    std::weak_ptr<int> alive = alive_;
    const std::string group = rowTextOr(row, "group_id");
    const bool found = co_await openChatAt(this, rowText(row, "peer_id"),
                                           group.empty() ? std::nullopt : std::optional<std::string>(group),
                                           rowText(row, "msg_uid"));
    if (!found && !alive.expired()) showVeskToast(this, q(l10n().savedChatGoneDesk()));
}

QCoro::Task<> SavedScreen::unsave(std::string uid) {
    if (leaving_.count(uid)) co_return;
    leaving_.insert(uid);
    redraw();
    std::weak_ptr<int> alive = alive_;
    try {
        co_await currentSession()->setSaved(uid, false);
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        if (!alive.expired()) co_await load();
    } catch (...) {
        if (!alive.expired()) leaving_.erase(uid);
        throw;
    }
    if (!alive.expired()) {
        leaving_.erase(uid);
        redraw();
    }
}

void SavedScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa::home
