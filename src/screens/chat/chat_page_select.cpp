// Picking messages on the conversation page: the select bar that stands in
// for the head, and copying or forwarding the picked rows.
#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include "l10n/l10n.h"
#include "l10n/numbers.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/search_head.h"
#include "screens/home/forward_picker.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/kit_style.h"
#include "widgets/kit/select_bar.h"
#include "widgets/theme/sensitive_copy.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

namespace {
QString sq(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
}  // namespace

void ChatPage::makeSelectBar() {
    selectBar_ = new kit::SelectBar([](std::int64_t n) { return sq(l10n().selectCount(n, whole(n))); },
                                    sq(l10n().selectDone()), sq(l10n().commonCopy()), sq(l10n().groupChatForward()),
                                    [this] { state_->clearPicks(); }, this);
    selectBar_->setFixedHeight(56);
    selectBar_->hide();
}

void ChatPage::placeSelectBar() {
    const bool picking = state_->selecting();
    if (!picking) {
        if (selectBar_->isVisible()) {
            selectBar_->hide();
            head_->setVisible(!state_->searching());
            searchHead_->setVisible(state_->searching());
        }
        return;
    }
    head_->hide();
    searchHead_->hide();
    selectBar_->setCount(std::int64_t(state_->picked().size()));
    const ChatState::PickOffer offer = state_->pickOffer();
    selectBar_->setCopy(offer.copy ? kit::SelectBar::Action([this] { copyPicked(); }) : kit::SelectBar::Action{});
    // Files go on with the media work; until then only texts are forwarded.
    selectBar_->setForward(offer.forward && offer.textOnly ? kit::SelectBar::Action([this] { forwardPicked(); })
                                                           : kit::SelectBar::Action{});
    selectBar_->show();
}

void ChatPage::copyPicked() {
    const std::vector<MsgRef> rows = state_->pickedRows();
    if (rows.empty()) return;
    copySensitive(QString::fromStdString(ChatState::pickedText(rows)), true);
    showVeskToast(this, sq(l10n().commonCopied()));
    state_->clearPicks();
}

QCoro::Task<> ChatPage::forwardPicked() {
    const std::vector<MsgRef> rows = state_->pickedRows();
    if (rows.empty() || !state_->pickOffer().textOnly) co_return;
    const std::string words = ChatState::pickedText(rows);
    QPointer<ChatPage> self(this);
    auto picking = home::pickWordsChat(this, sq(l10n().chatNoContactsToForward()), sq(l10n().chatForwardTo()),
                                       std::nullopt, {}, QString::fromStdString(words));
    const std::optional<std::string> chat = co_await std::move(picking);
    if (!self || !chat) co_return;
    state_->clearPicks();
    if (*chat == state_->peerId()) {
        state_->takeWords(words);
        field_->setFocus();
        co_return;
    }
    auto landing = home::landWords(this, *chat, words);
    co_await std::move(landing);
}

std::function<bool(const QUrl&)>& ChatPage::outsideOpener() {
    static std::function<bool(const QUrl&)> open = [](const QUrl& u) { return QDesktopServices::openUrl(u); };
    return open;
}

void ChatPage::openOutside(const QString& address) {
    // The address comes from a message: only web and map links leave, never a
    // file or a program's own scheme.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool fits = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                                        scheme == QLatin1String("geo"));
    if (fits && outsideOpener()(url)) return;
    showVeskToast(this, sq(kit::desktopBuild() ? l10n().linkNoAppOpensDesk() : l10n().linkNoAppOpens()));
}

}  // namespace zenfa
