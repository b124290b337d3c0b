#include "screens/home/forward_picker.h"
#include "screens/home/home_text.h"

#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/session/app_state_session.h"
#include "app/session/session.h"
#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "screens/home/chat_door.h"
#include "screens/root/vesk_app.h"
#include "widgets/kit/avatar.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/press_scale.h"
#include "widgets/kit/sheet.h"
#include "widgets/kit/text_guards.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

PickHooks& pickHooks() {
    static PickHooks hooks;
    return hooks;
}

std::vector<std::string> pickRows(const std::vector<ContactPreview>& lines, const std::optional<DevLine>& dev) {
    std::vector<const ContactPreview*> open;
    for (const auto& l : lines)
        if (!l.blocked) open.push_back(&l);
    std::vector<std::string> rows;
    rows.reserve(open.size() + 1);
    const std::size_t slot = !dev ? open.size() + 1 : dev->pinned ? 0 : devRowSlot(open, *dev);
    for (std::size_t i = 0; i < open.size(); ++i) {
        if (i == slot) rows.push_back(dev->chatId);
        rows.push_back(open[i]->id);
    }
    if (dev && slot == open.size()) rows.push_back(dev->chatId);
    return rows;
}

// ---- The words card ----

namespace {
constexpr int kWordsPad = 12, kWordsLines = 3;
QFont wordsFont() { return VeskType::sans({.size = 14}).font(); }
}  // namespace

WordsCard::WordsCard(const QString& words, QWidget* parent)
    : QWidget(parent), words_(words), dir_(kit::writtenDir(words).value_or(Qt::LeftToRight)) {
    setObjectName("wordsCard");
    setAccessibleName(words);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int WordsCard::heightForWidth(int w) const {
    const QFontMetricsF m(wordsFont());
    const QRectF b = m.boundingRect(QRectF(0, 0, std::max(20, w - 2 * kWordsPad - 10), 10000), Qt::TextWordWrap, words_);
    return int(std::ceil(2 * kWordsPad + std::min(b.height(), kWordsLines * m.lineSpacing())));
}

void WordsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VeskColors::surface2());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const bool rtl = dir_ == Qt::RightToLeft;
    p.setBrush(VeskColors::amber());
    p.drawRect(QRectF(rtl ? width() - kWordsPad - 2 : kWordsPad, kWordsPad, 2, height() - 2 * kWordsPad));
    // At most three lines; the last one cut with an ellipsis.
    const QFont font = wordsFont();
    const QFontMetricsF m(font);
    const double x = kWordsPad + 10, w = std::max(20, width() - 2 * kWordsPad - 10);
    QTextLayout layout(words_, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(dir_);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = kWordsPad;
    p.setPen(VeskColors::text());
    p.setFont(font);
    for (int n = 0; n < kWordsLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(w);
        const bool last = n == kWordsLines - 1 && line.textStart() + line.textLength() < words_.size();
        const QString text = words_.mid(line.textStart(), last ? -1 : line.textLength()).trimmed();
        const QString shown = last ? m.elidedText(QString(text).replace('\n', ' '), Qt::ElideRight, w) : text;
        const QRectF box(rtl ? width() - x - w : x, y, w, m.lineSpacing());
        p.drawText(box, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
        y += m.lineSpacing();
    }
    layout.endLayout();
}

// ---- The sheet ----

namespace {

// One row of the sheet: an avatar, the name, and the held-key line under it.
class PickRowView : public kit::PressScale {
public:
    PickRowView(QString seed, QString name, std::optional<long long> avatar, bool held, Action tap)
        : name_(std::move(name)), held_(held) {
        setScaleFactor(0.98);
        setLabel(name_);
        setTap(std::move(tap));
        auto* face = new kit::ZenfaAvatar(seed, 32, avatar, true, this);
        face->move(16, 8);
        setMinimumHeight(48);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(320, held_ ? 58 : 48); }

protected:
    void paintContent(QPainter& p) override {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QFont font = VeskType::sans({.size = 15, .weight = 500}).font();
        const QFontMetricsF m(font);
        const double x = 16 + 32 + 12, w = std::max(20, width() - int(x) - 16);
        const double top = held_ ? 6 : (height() - m.height()) / 2;
        p.setFont(font);
        p.setPen(VeskColors::text());
        p.drawText(QRectF(rtl ? width() - x - w : x, top, w, m.height()), rtl ? Qt::AlignRight : Qt::AlignLeft,
                   m.elidedText(name_, Qt::ElideRight, w));
        if (!held_) return;
        const QFont small = VeskType::sans({.size = 11.5}).font();
        p.setFont(small);
        p.setPen(VeskColors::warnText());
        p.drawText(QRectF(rtl ? width() - x - w : x, top + m.height() + 2, w, QFontMetricsF(small).height()),
                   rtl ? Qt::AlignRight : Qt::AlignLeft,
                   QFontMetricsF(small).elidedText(q(l10n().chatSecurityCodeChanged()), Qt::ElideRight, w));
    }

private:
    QString name_;
    bool held_;
};

QString nameOf(const ContactPreview& c) { return q(c.nickname && !c.nickname->empty() ? *c.nickname : c.id); }

}  // namespace

QCoro::Task<std::optional<std::string>> pickWordsChat(QWidget* context, QString emptyText, QString title,
                                                      std::optional<DevLine> dev,
                                                      std::function<void(QWidget* sheet)> onSheet,
                                                      std::optional<QString> words) {
    QPointer<QWidget> from(context);
    const PickHooks& hooks = pickHooks();
    std::vector<ContactPreview> lines = hooks.lines ? hooks.lines()
                                        : AppState::global() ? AppState::global()->session().lists.contactPreviews
                                                             : std::vector<ContactPreview>{};
    std::set<std::string> held;
    if (hooks.keysHeld) held = co_await hooks.keysHeld();
    else if (auto session = currentSession()) held = co_await session->heldPeers();
    if (!from) co_return std::nullopt;
    const std::vector<std::string> rows = pickRows(lines, dev);
    kit::VeskSheet* sheet = kit::showVeskSheet(
        from,
        [&](kit::VeskSheet& s) -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName("pickSheet");
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 16);
            column->setSpacing(0);
            column->addWidget(new kit::SheetHandle, 0, Qt::AlignHCenter);
            auto* head = new kit::KitText(title, VeskType::serif(22, {.italic = true}).font(), VeskColors::text, 2);
            head->setContentsMargins(20, 8, 20, 12);
            column->addWidget(head);
            if (words) {
                auto* card = new WordsCard(*words);
                auto* holder = new QWidget;
                auto* hl = new QVBoxLayout(holder);
                hl->setContentsMargins(16, 0, 16, 12);
                hl->addWidget(card);
                column->addWidget(holder);
            }
            if (rows.empty()) {
                auto* empty = new kit::KitText(emptyText, VeskType::sans({.size = 14}).font(), VeskColors::text2, 3, 0,
                                               Qt::AlignCenter);
                empty->setObjectName("pickEmpty");
                empty->setContentsMargins(20, 24, 20, 24);
                column->addWidget(empty);
            }
            kit::VeskSheet* own = &s;
            for (const std::string& id : rows) {
                PickRowView* row = nullptr;
                if (dev && id == dev->chatId) {
                    row = new PickRowView(q(id), q(l10n().devRowTitle()), std::nullopt, false,
                                          [own, id] { own->closeWith(q(id)); });
                } else {
                    auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
                    row = new PickRowView(q(line->faceKey.empty() ? line->id : line->faceKey), nameOf(*line),
                                          line->avatar, held.count(id) > 0, [own, id] { own->closeWith(q(id)); });
                }
                row->setObjectName(q("pick-" + id));
                column->addWidget(row);
            }
            if (onSheet) onSheet(&s);
            return content;
        },
        {.scroll = true});
    const std::optional<QVariant> answer = co_await kit::sheetAnswer(sheet);
    if (!answer || !from) co_return std::nullopt;
    const std::string id = answer->toString().toStdString();
    if (!held.count(id)) co_return id;
    auto line = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
    const std::string name = line != lines.end() ? nameOf(*line).toStdString() : id;
    const bool yes = hooks.keyHeldAsk ? co_await hooks.keyHeldAsk(from, id, name) : false;
    if (!yes || !from) co_return std::nullopt;
    co_return id;
}

QCoro::Task<QWidget*> wordsRoute(std::string chatId, std::string words) {
    const auto& pages = chatDoorPages();
    if (isDevChat(chatId)) {
        if (pages.devWords) co_return pages.devWords(chatId, words);
        co_return nullptr;
    }
    std::optional<RowMap> row;
    if (pickHooks().contact) row = co_await pickHooks().contact(chatId);
    else if (auto session = currentSession()) row = co_await session->getContact(chatId);
    if (!row) co_return nullptr;
    ChatPageArgs args;
    args.peerId = chatId;
    args.onion = rowTextOr(*row, "onion");
    args.xpub = rowTextOr(*row, "xpub");
    args.avatar = rowIntOr(*row, "avatar");
    args.nickname = rowText(*row, "nickname");
    args.words = words;
    co_return pages.chat ? pages.chat(args) : nullptr;
}

QCoro::Task<> landWords(QWidget* context, std::string chatId, std::string words) {
    QPointer<QWidget> from(context);
    if (pickHooks().voiceNotesDone) co_await pickHooks().voiceNotesDone();
    if (!from) co_return;
    if (pickHooks().landInOpenChat && pickHooks().landInOpenChat(from, chatId, words)) co_return;
    QWidget* page = co_await wordsRoute(chatId, words);
    if (!page) co_return;
    Route* own = from ? Route::enclosing(from) : nullptr;
    NavStack* stack = own && own->stack() ? own->stack() : nullptr;
    if (!from || !stack) {
        delete page;
        co_return;
    }
    stack->push(std::make_shared<Route>(Route::Kind::page, page));
}

}  // namespace zenfa::home
