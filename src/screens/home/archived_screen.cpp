#include "screens/home/archived_screen.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/session/app_state_session.h"
#include "app/state/app_state.h"
#include "l10n/l10n.h"
#include "screens/home/chat_door.h"
#include "screens/home/row_menus.h"
#include "widgets/kit/page_heads.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {

ArchivedScreen::ArchivedScreen(AppState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("archivedScreen");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto& t = l10n();
    auto* bar = new kit::PageBar(QString::fromUtf8(t.homeArchived().data(), qsizetype(t.homeArchived().size())),
                                 [this] {
                                     if (Route* own = Route::enclosing(this); own && own->stack()) own->stack()->pop();
                                 },
                                 {}, nullptr, QString::fromUtf8(t.commonBack().data(), qsizetype(t.commonBack().size())));
    column->addWidget(bar);
    ChatsList::Actions actions;
    actions.openChat = [this](const std::string& peer) { openChatAt(list_, peer); };
    actions.openDev = [this](const std::string& dev) { openChatAt(list_, dev); };
    actions.menu = [this](const ChatItem& item, QPoint) { openArchivedMenu(list_, item); };
    actions.swipes = archivedSwipes;
    list_ = new ChatsList(std::move(actions), this);
    list_->setObjectName("archivedList");
    list_->setHeads(false);
    column->addWidget(list_, 1);
    if (state_) {
        connect(state_, &AppState::changed, this, [this] { sync(); });
        sync();
    }
}

void ArchivedScreen::sync() {
    const ChatLists& lists = state_->session().lists;
    setLines(lists.contactPreviews, devLineOf(lists.devRow), state_->locked);
}

void ArchivedScreen::setLines(const std::vector<ContactPreview>& contacts, const std::optional<DevLine>& dev, bool quiet) {
    std::vector<ContactPreview> archived;
    for (const auto& c : contacts)
        if (c.archived) archived.push_back(c);
    list_->setLines(std::move(archived), {}, dev && dev->archived ? dev : std::nullopt, quiet);
}

void ArchivedScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::surface());
}

}  // namespace zenfa::home
