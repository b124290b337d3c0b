#include "screens/home/row_menus.h"
#include "screens/home/home_text.h"

#include <QPointer>

#include "l10n/l10n.h"
#include "widgets/kit/menu_icons.h"
#include "widgets/kit/standard_sheets.h"
#include "widgets/theme/vesk_colors.h"

namespace zenfa::home {

namespace {

MenuEntry muteEntry(bool muted) { return {q(muted ? l10n().contactUnmute() : l10n().homeMute()), {}, "mute"}; }
MenuEntry archiveEntry() { return {q(l10n().homeArchive()), {}, "archive"}; }

// The default menu: the kit's choice sheet, one choice per entry, titled "Chat options".
void showAsChoices(QWidget* from, const MenuSections& sections, std::function<void(std::optional<std::string>)> answer) {
    QList<kit::SheetChoice> choices;
    for (const auto& section : sections)
        for (const auto& e : section) choices.append({QString::fromStdString(e.pick.empty() ? "-" : e.pick), e.label});
    kit::showChoiceSheet(from, choices, QVariant(), q(l10n().devChatOptions()), std::nullopt,
                         [answer = std::move(answer)](std::optional<QVariant> v) {
                             if (!v || v->toString() == "-") return answer(std::nullopt);
                             answer(v->toString().toStdString());
                         });
}

}  // namespace

RowMenuActions& rowMenuActions() {
    static RowMenuActions actions;
    return actions;
}

bool groupMenuHides(const GroupPreview& g, bool vaultOpen) { return vaultOpen && !g.expiresAt.has_value(); }

MenuSections chatMenu(const ContactPreview& c, const MenuContext& m) {
    std::vector<MenuEntry> first{muteEntry(c.muted), archiveEntry()};
    if (m.vaultOpen && !c.blocked)
        first.push_back({q(c.hidden ? l10n().chatShowInList() : l10n().chatHide()), {}, "hide", false, true});
    MenuEntry del{q(l10n().homeDeleteChat()), q(l10n().homeMessagesAndContactGoneDesk()), "delete", true};
    return {first, {del}};
}

MenuSections groupMenu(const GroupPreview& g, const MenuContext& m) {
    const bool ended = g.endLine.has_value() || g.memberCount == 0;
    MenuSections out;
    if (groupMenuHides(g, m.vaultOpen))
        out.push_back({{q(g.hidden ? l10n().chatShowInList() : l10n().chatHide()), {}, "hide", false, true}});
    if (ended) {
        out.push_back({{q(l10n().groupInfoDeleteGroup()), {}, "leave", true}});
    } else if (m.linked) {
        out.push_back({{q(l10n().linkedDoOnPhone()), {}, ""}});
    } else {
        const bool room = g.expiresAt.has_value();
        out.push_back({{q(room ? l10n().groupInfoLeaveRoom2() : l10n().groupInfoLeaveGroup2()), {}, "leave", true}});
    }
    return out;
}

MenuSections devMenu(const DevLine& d) {
    std::vector<MenuEntry> first{muteEntry(d.muted), archiveEntry(),
                                 {q(d.pinned ? l10n().pinsUnpin() : l10n().contactPinToTop()), {}, "pin"}};
    return {first, {{q(l10n().homeDeleteChat()), {}, "delete", true}}};
}

void actOnPick(QWidget* from, const ChatItem& item, const std::string& pick) {
    const auto& a = rowMenuActions();
    if (auto c = item.contact()) {
        if (pick == "mute" && a.mutePeer) a.mutePeer(c->id, !c->muted);
        else if (pick == "archive" && a.archivePeer) a.archivePeer(c->id);
        else if (pick == "hide" && a.moveHidden) a.moveHidden(c->id, false, !c->hidden);
        else if (pick == "delete") {
            const MenuContext m = a.context ? a.context() : MenuContext{};
            const std::string name = c->nickname && !c->nickname->empty() ? *c->nickname : c->id;
            kit::ConfirmSheet sheet;
            sheet.title = q(l10n().contactDeleteThisChat());
            sheet.line = m.linked ? q(l10n().linkedDeleteHereOnly()) : q(l10n().homeEveryMessageWithGoesDesk(name));
            sheet.yes = q(l10n().commonDelete());
            sheet.keep = q(l10n().commonCancel());
            const std::string peer = c->id;
            kit::showConfirmSheet(from, sheet, [peer](bool yes) {
                const auto& now = rowMenuActions();
                if (yes && now.deleteConversation) now.deleteConversation(peer);
            });
        }
    } else if (auto g = item.group()) {
        if (pick == "hide" && a.moveHidden) a.moveHidden(g->groupId, true, !g->hidden);
        else if (pick == "leave" && a.leaveGroup) a.leaveGroup(g->groupId);
    } else if (auto d = item.dev()) {
        if (pick == "mute" && a.setDevMuted) a.setDevMuted(!d->muted);
        else if (pick == "archive" && a.setDevArchived) a.setDevArchived(true);
        else if (pick == "pin" && a.setDevPinned) a.setDevPinned(!d->pinned);
        else if (pick == "delete" && a.deleteDevChat) a.deleteDevChat();
    }
}

namespace {

kit::SwipeAction swipeOf(QStringList icon, QString label, ColourRole tone, ColourRole onTone,
                         std::function<void()> act) {
    return {std::move(icon), std::move(label), tone, onTone, [act = std::move(act)]() -> QCoro::Task<> {
                act();
                co_return;
            }};
}

kit::SwipeAction muteSwipe(bool muted, std::function<void()> act) {
    return swipeOf(muted ? kit::icons::bell() : kit::icons::bellOff(),
                   q(muted ? l10n().contactUnmute() : l10n().homeMute()), VeskColors::text2, VeskColors::ink,
                   std::move(act));
}

kit::SwipeAction archiveSwipe(std::function<void()> act) {
    return swipeOf(kit::icons::archive(), q(l10n().homeArchive()), VeskColors::amber, VeskColors::onAmber,
                   std::move(act));
}

}  // namespace

kit::SwipeActions chatSwipes(const ChatItem& item) {
    kit::SwipeActions s;
    if (auto c = item.contact()) {
        const std::string peer = c->id;
        const bool muted = c->muted;
        s.startAction = muteSwipe(muted, [peer, muted] {
            if (const auto& a = rowMenuActions(); a.mutePeer) a.mutePeer(peer, !muted);
        });
        s.endAction = archiveSwipe([peer] {
            if (const auto& a = rowMenuActions(); a.archivePeer) a.archivePeer(peer);
        });
    } else if (auto d = item.dev()) {
        const bool muted = d->muted;
        s.startAction = muteSwipe(muted, [muted] {
            if (const auto& a = rowMenuActions(); a.setDevMuted) a.setDevMuted(!muted);
        });
        s.endAction = archiveSwipe([] {
            if (const auto& a = rowMenuActions(); a.setDevArchived) a.setDevArchived(true);
        });
    }
    return s;
}

kit::SwipeActions archivedSwipes(const ChatItem& item) {
    kit::SwipeActions s;
    std::function<void()> act;
    if (auto c = item.contact()) {
        act = [peer = c->id] {
            if (const auto& a = rowMenuActions(); a.unarchivePeer) a.unarchivePeer(peer);
        };
    } else if (item.dev()) {
        act = [] {
            if (const auto& a = rowMenuActions(); a.setDevArchived) a.setDevArchived(false);
        };
    } else {
        return s;
    }
    s.endAction = swipeOf(kit::unarchiveIcon(), q(l10n().archivedUnarchive()), VeskColors::amber,
                          VeskColors::onAmber, std::move(act));
    return s;
}

void openArchivedMenu(QWidget* from, const ChatItem& item) {
    const auto& a = rowMenuActions();
    const MenuSections sections{{{q(l10n().archivedUnarchive()), {}, "unarchive"}}};
    QPointer<QWidget> guard(from);
    auto answer = [guard, item](std::optional<std::string> pick) {
        if (!pick || *pick != "unarchive" || !guard) return;
        const auto& now = rowMenuActions();
        if (auto c = item.contact(); c && now.unarchivePeer) now.unarchivePeer(c->id);
        else if (item.dev() && now.setDevArchived) now.setDevArchived(false);
    };
    if (a.show) a.show(from, sections, std::move(answer));
    else showAsChoices(from, sections, std::move(answer));
}

void openRowMenu(QWidget* from, const ChatItem& item) {
    const auto& a = rowMenuActions();
    const MenuContext m = a.context ? a.context() : MenuContext{};
    MenuSections sections;
    if (auto c = item.contact()) sections = chatMenu(*c, m);
    else if (auto g = item.group()) sections = groupMenu(*g, m);
    else sections = devMenu(*item.dev());
    QPointer<QWidget> guard(from);
    auto answer = [guard, item](std::optional<std::string> pick) {
        if (!pick || pick->empty() || !guard) return;
        actOnPick(guard, item, *pick);
    };
    if (a.show) a.show(from, sections, std::move(answer));
    else showAsChoices(from, sections, std::move(answer));
}

}  // namespace zenfa::home
