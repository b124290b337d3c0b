// The conversation page's menus and sheets: the message menu of a row (quick
// reactions, then what fits the row in its state), the questions before a
// pin, an edit or a take-back, and the sheet of the chat's pins.
#include <QPointer>

#include "app/db/rows/row_text.h"
#include "l10n/l10n.h"
#include "screens/chat/chat_page.h"
#include "screens/chat/message_list.h"
#include "screens/chat/pins_sheet.h"
#include "screens/identity/introduce_door.h"
#include "widgets/kit/composer_field.h"
#include "widgets/kit/desk_menu.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_toast.h"

namespace zenfa {

namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool hasMedia(const ChatMsg& m) { return m.mediaPath || m.filePath || m.sticker; }

// The line a pin card shows for its row.
QString pinPreview(const RowMap& r) {
    if (rowText(r, "sticker")) return q(l10n().stickerLabel());
    const std::string text = rowTextOr(r, "plaintext");
    const QString trimmed = QString::fromStdString(text).trimmed();
    if (!trimmed.isEmpty()) return trimmed.section(QLatin1Char('\n'), 0, 0);
    if (rowText(r, "media_path")) return q(l10n().chatPhoto());
    const std::string file = rowTextOr(r, "file_name");
    if (file == "voice.wav" || file == "voice.ogg") return q(l10n().pinsVoiceMessage());
    if (!file.empty()) return QString::fromStdString(file);
    return q(l10n().chatMessage());
}

}  // namespace

kit::DeskMenu* ChatPage::openMessageMenu(MsgRef row, QPoint spot) {
    if (!row || row->burnt) return nullptr;
    if (menu_) menu_->close();
    ChatState& s = *state_;
    const ChatMsg& m = *row;
    const bool stored = bool(m.msgUid) && !m.welcome;

    std::vector<kit::DeskMenuItem> plain, danger;
    if (!m.welcome && !s.blocked() && !s.requestLocked())
        plain.push_back({kit::icons::reply(), q(l10n().chatReply()), {}, [this, row] {
                             state_->setReplyTo(row);
                             state_->keepDraft();
                             field_->setFocus();
                         }});
    if (stored)
        plain.push_back({kit::icons::pin(), q(m.pinned ? l10n().chatUnpin() : l10n().chatPin()), {},
                         [this, row] { askPin(row); }});
    if (stored)
        plain.push_back({kit::icons::bookmark(), q(m.saved ? l10n().chatUnsave() : l10n().confirmSheetSave()), {},
                         [this, row] { state_->setSaved(row, !row->saved); }, false,
                         m.saved ? std::optional<QColor>(VeskColors::amberText()) : std::nullopt});
    if (!m.welcome)
        plain.push_back({kit::icons::checkCircle(), q(l10n().selectStart()), {}, [this, row] { state_->pick(row); }});
    if (m.out() && stored && !hasMedia(m) && !m.sending)
        plain.push_back({kit::icons::pencil(), q(l10n().commonEdit()), {}, [this, row] { askEdit(row); }, false,
                         VeskColors::amberText()});
    if (m.out() && m.msgUid) {
        if (m.sending)
            danger.push_back({kit::icons::bin(), q(l10n().chatStopSending()), {},
                              [this, row] { state_->stopSending(row); }, true});
        else
            danger.push_back({kit::icons::bin(), q(l10n().chatUnsend()), {}, [this, row] { askUnsend(row); }, true});
    }

    std::optional<kit::DeskReactions> reactions;
    if (stored && !s.blocked()) {
        const auto own = m.reactions.find("");
        reactions = kit::DeskReactions{kit::deskReactionEmojis(),
                                       own == m.reactions.end() ? QString() : QString::fromStdString(own->second),
                                       [this, row](const QString& emoji) {
                                           const auto was = row->reactions.find("");
                                           const bool differs = was == row->reactions.end() ||
                                                                was->second != emoji.toStdString();
                                           state_->react(row, emoji.toStdString());
                                           if (differs) state_->flash(row->msgUid);
                                       }};
    }
    kit::DeskMenuGroups groups;
    if (!plain.empty()) groups.push_back(std::move(plain));
    if (!danger.empty()) groups.push_back(std::move(danger));
    if (groups.empty() && !reactions) return nullptr;
    menu_ = new kit::DeskMenu(q(l10n().a11yMessageActions()), std::move(groups), std::move(reactions), {}, this);
    QPointer<ChatPage> self(this);
    kit::DeskMenu* menu = menu_;
    connect(menu_, &kit::DeskMenu::closed, this, [self, menu] {
        if (self && self->menu_ == menu) self->menu_ = nullptr;
    });
    menu_->popupAt(spot);
    return menu_;
}

QCoro::Task<> ChatPage::askPin(MsgRef row) {
    QPointer<ChatPage> self(this);
    auto checking = state_->mayPin(row);
    const bool may = co_await std::move(checking);
    if (!self || !may) co_return;
    const bool pinning = !row->pinned;
    kit::ConfirmSheet sheet;
    sheet.title = q(pinning ? l10n().chatPinThisMessage() : l10n().chatUnpinThisMessage());
    sheet.line = q(pinning ? l10n().chatItGoesUnderThe() : l10n().chatItLeavesThePinned());
    sheet.yes = q(pinning ? l10n().chatPinIt() : l10n().chatUnpin());
    sheet.keep = q(l10n().chatNotNow());
    sheet.rose = false;
    kit::showConfirmSheet(this, sheet, [self, row, pinning](bool yes) {
        if (yes && self && row->msgUid) self->state_->setPinned(*row->msgUid, pinning);
    });
}

void ChatPage::askEdit(MsgRef row) {
    kit::InputSheet sheet;
    sheet.title = q(l10n().chatEditMessage());
    sheet.initial = QString::fromStdString(row->plaintext);
    sheet.multiline = true;
    sheet.maxLength = 0;
    QPointer<ChatPage> self(this);
    kit::showInputSheet(this, sheet, [self, row](std::optional<QString> text) {
        if (self && text) self->state_->editRow(row, text->toStdString());
    });
}

void ChatPage::askUnsend(MsgRef row) {
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    kit::ConfirmSheet sheet;
    sheet.title = q(l10n().chatUnsendMessage());
    sheet.line = q(l10n().chatItDisappearsWithNoDesk());
    sheet.yes = q(l10n().chatUnsend());
    sheet.keep = q(l10n().chatNotNow());
    QPointer<ChatPage> self(this);
    kit::showConfirmSheet(this, sheet, [self, row](bool yes) {
        if (yes && self) self->state_->takeBack(row);
    });
}

kit::DeskMenu* ChatPage::openChatMenu() {
    if (menu_) menu_->close();
    ChatState& s = *state_;
    using Item = kit::DeskMenuItem;
    kit::DeskMenuGroups groups;
    if (!s.blocked() && !s.isDev()) groups.push_back({introduceMenuItem(this, s.peerId(), s.peerName(), s.accepted())});
    groups.push_back({
        Item{s.muted() ? kit::icons::bell() : kit::icons::bellOff(),
             q(s.muted() ? l10n().chatUnmuteNotifications() : l10n().chatMuteNotifications()), {},
             [this] { state_->toggleMute(); }},
        Item{kit::icons::pin(), q(l10n().contactPinToTop()), {}, [this] { state_->toggleChatPin(); }},
        Item{kit::icons::archive(), q(l10n().chatArchiveChat()), {}, [this] { state_->archiveChat(); }},
    });
    groups.push_back({Item{kit::icons::note(), q(l10n().chatNoteOnThisContact()), {}, [this] { askNote(); }}});
    groups.push_back({
        Item{kit::icons::sweep(), q(l10n().chatClearConversation()), {}, [this] { askClear(); }, true},
        Item{kit::icons::blockSign(), q(l10n().chatBlockContact()), {},
             s.blocked() ? std::function<void()>() : std::function<void()>([this] { askBlock(); }), true},
    });
    menu_ = new kit::DeskMenu(q(l10n().devChatOptions()), std::move(groups), std::nullopt, {}, this);
    QPointer<ChatPage> self(this);
    kit::DeskMenu* menu = menu_;
    connect(menu_, &kit::DeskMenu::closed, this, [self, menu] {
        if (self && self->menu_ == menu) self->menu_ = nullptr;
    });
    const QRect under(menuButton_->mapToGlobal(QPoint(0, 0)), menuButton_->size());
    menu_->popupUnder(under);
    return menu_;
}

QCoro::Task<> ChatPage::askNote() {
    QPointer<ChatPage> self(this);
    auto reading = state_->readNote();
    const std::string note = co_await std::move(reading);
    if (!self) co_return;
    kit::InputSheet sheet;
    sheet.title = q(l10n().chatNoteOnThisContact());
    sheet.line = q(l10n().chatJustForYouNeverDesk());
    sheet.hint = q(l10n().chatAQuietReminder());
    sheet.initial = QString::fromStdString(note);
    sheet.multiline = true;
    sheet.maxLength = 0;
    sheet.save = q(l10n().confirmSheetSave());
    sheet.cancel = q(l10n().commonCancel());
    kit::showInputSheet(this, sheet, [self](std::optional<QString> text) {
        if (self && text) self->state_->saveNote(text->toStdString());
    });
}

void ChatPage::askClear() {
    kit::ConfirmSheet sheet;
    sheet.title = q(l10n().chatClearThisConversation());
    sheet.line = q(l10n().chatEveryMessageHereIsDesk());
    sheet.yes = q(l10n().chatClear());
    sheet.keep = q(l10n().commonCancel());
    QPointer<ChatPage> self(this);
    kit::showConfirmSheet(this, sheet, [self](bool yes) {
        if (yes && self) self->state_->clearChat();
    });
}

void ChatPage::askBlock() {
    kit::ConfirmSheet sheet;
    sheet.title = q(l10n().chatBlockThisContact());
    sheet.line = q(l10n().chatTheirMessagesStopArriving());
    sheet.yes = q(l10n().chatBlock());
    sheet.keep = q(l10n().commonCancel());
    QPointer<ChatPage> self(this);
    kit::showConfirmSheet(this, sheet, [self](bool yes) {
        if (yes && self) self->state_->blockChat();
    });
}

kit::VeskSheet* ChatPage::openPinsSheet() {
    QPointer<ChatPage> self(this);
    PinsSheetActions actions;
    actions.load = [self]() -> QCoro::Task<std::vector<PinEntry>> {
        std::vector<PinEntry> out;
        if (!self) co_return out;
        auto reading = self->state_->shownPins();
        RowList rows = co_await std::move(reading);
        if (!self) co_return out;
        const ChatOpen& o = self->state_->open();
        const QString name = q(o.nickname && !o.nickname->empty() ? *o.nickname : o.peerId);
        for (const RowMap& r : rows) {
            PinEntry e;
            e.uid = rowTextOr(r, "msg_uid");
            e.from = rowTextOr(r, "direction") == "out" ? q(l10n().chatYou()) : name;
            e.at = rowIntOr(r, "written_at").value_or(rowIntOr(r, "sent_at").value_or(0));
            e.preview = pinPreview(r);
            out.push_back(std::move(e));
        }
        co_return out;
    };
    actions.jump = [self](const std::string& uid) {
        if (self) self->state_->toQuoted(uid);
    };
    actions.unpin = [self](std::string uid) -> QCoro::Task<> {
        if (!self) co_return;
        auto unpinning = self->state_->setPinned(std::move(uid), false);
        co_await std::move(unpinning);
    };
    return showPinsSheet(this, std::move(actions));
}

}  // namespace zenfa
