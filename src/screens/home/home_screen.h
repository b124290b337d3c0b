// The home of the signed-in program: on the computer the two-pane wide layout
// with the rail, the chats tab in the list column and the opened pages in the
// right pane; the tabs chats, tools, support and me (a tab's page is built on
// its first visit and kept). The chats tab stacks the home head, the status
// strip, the requests and archived pins and the chats list, or the empty
// state while there is nobody to talk to yet. It reads the state's chat
// lines each time the state changes and hands the list only what changed.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include "screens/home/chat_order.h"
#include "screens/home/chats_list.h"
#include "screens/home/status_cards.h"
#include "screens/home/status_column.h"
#include "widgets/kit/nav_tabs.h"
#include "widgets/kit/press_scale.h"

namespace zenfa {
class AppState;
namespace wide {
class WideHome;
}
namespace kit {
class HomePin;
class KitText;
}  // namespace kit
}  // namespace zenfa

namespace zenfa::home {

// Everything the home shows, read from the state at each change.
struct HomeInputs {
    std::string ownLine;
    std::vector<ContactPreview> contacts;  // archived ones included
    std::vector<GroupPreview> groups;      // last lines already made for the rows
    std::int64_t requestCount = 0;
    std::optional<DevLine> dev;
    std::optional<std::string> expiredRoom;  // the room that has just expired
    bool locked = false;  // changes apply quietly
    bool linked = false;  // this computer is linked to a phone
    StripLook strip;
    StatusInputs status;
};
HomeInputs homeInputsOf(AppState& state);

// What a tab page may ask of the home that shows it.
struct TabHost {
    std::function<void(kit::VeskTab)> pick;  // switches to another tab
    std::function<void(QWidget*)> open;      // opens a page from the home
    std::function<void()> settings;          // opens the settings
};

// Pages that other parts of the program make; an unset one opens "not yet".
struct HomePages {
    std::function<QWidget*()> settings, addContact, newGroup, newRoom, search, requests, archived, notes, saved;
    // The pages the status cards open.
    std::function<QWidget*()> bridges, transport, notifications, backup, devices, historyCopy;
    std::function<QWidget*(kit::VeskTab, const TabHost&)> tab;  // the tools, support and me pages
    // The add button's sheet, shown over the home; unset: the add-contact page.
    std::function<void(QWidget* from)> addContactSheet;
};

class HomeHead : public QWidget {
public:
    HomeHead(std::function<void()> onSearch, std::function<void()> onSettings, std::function<void()> onAdd,
             QWidget* parent = nullptr);
    void setOwnLine(const QString& line, bool linked);
    void setNow(std::function<std::int64_t()> now) { now_ = std::move(now); }
    QString weekdayLine() const;
    QString dayLine() const;
    QWidget* searchDoor() const { return search_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    QString own_;
    QWidget* search_;
    QWidget* gear_;
    QWidget* add_;
    std::function<std::int64_t()> now_;
};

// A quick tile of the chats tab (note to self, saved): icon, title and line.
class QuickTile : public kit::PressScale {
public:
    QuickTile(QStringList icon, QString title, QString line, Action tap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(170, 96); }

protected:
    void paintContent(QPainter& p) override;

private:
    QStringList icon_;
    QString title_, line_;
};

class EmptyChats : public QWidget {
public:
    EmptyChats(std::function<void()> onAdd, bool linked, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(360, 360); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* invite_ = nullptr;
    QWidget* addSomeone_ = nullptr;
    kit::KitText* title_;
    kit::KitText* line_;
    motion::Motion rings_{1.0};
};

// The groups heading over the empty view: "Groups" with its "Room" and "New".
class GroupsHead : public QWidget {
public:
    GroupsHead(std::function<void()> onNewGroup, std::function<void()> onNewRoom, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setExpiredRoom(std::optional<std::string> name);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    std::optional<HeadAction> pillAt(QPointF at) const;
    std::function<void()> newGroup_, newRoom_;
    std::optional<HeadAction> pressed_;
    std::optional<std::string> expired_;
};

class ChatsTab : public QWidget {
public:
    struct Actions {
        std::function<void()> search, settings, add, requests, archived, notes, saved;
        ChatsList::Actions list;
        StatusActions status;
    };
    explicit ChatsTab(Actions actions, QWidget* parent = nullptr);
    void setInputs(const HomeInputs& in);

    ChatsList* list() const { return list_; }
    // The developer row over the empty view (empty without one).
    ChatsList* emptyDev() const { return emptyDev_; }
    HomeHead* head() const { return head_; }
    GroupsHead* emptyGroupsHead() const { return groupsHead_; }
    OfflineStrip* strip() const { return strip_; }
    StatusColumn* status() const { return status_; }
    kit::HomePin* requestsPin() const { return requests_; }
    kit::HomePin* archivedPin() const { return archived_; }
    bool showsEmpty() const;
    int archivedCount() const { return archivedCount_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Actions actions_;
    HomeHead* head_;
    OfflineStrip* strip_;
    StatusColumn* status_;
    QWidget* requestsHolder_;
    QWidget* archivedHolder_;
    kit::HomePin* requests_ = nullptr;
    kit::HomePin* archived_ = nullptr;
    QStackedWidget* rest_;
    ChatsList* list_;
    QWidget* emptyPage_;
    ChatsList* emptyDev_;
    GroupsHead* groupsHead_;
    EmptyChats* empty_;
    int archivedCount_ = 0;
    std::int64_t requestCount_ = -1;
    bool linked_ = false;
};

class HomeScreen : public QWidget {
public:
    // With a state the home follows its changes; without one, `setInputs` feeds it.
    explicit HomeScreen(AppState* state, QWidget* parent = nullptr);
    ~HomeScreen() override;

    void setInputs(const HomeInputs& in);
    void pick(kit::VeskTab tab);
    kit::VeskTab tab() const { return tab_; }
    const std::set<kit::VeskTab>& visited() const { return visited_; }
    int slide() const { return slide_; }
    // The arriving tab's entrance (300 ms): its opacity and its sideways
    // shift in pixels now; 1 and 0 at rest.
    double arriveOpacity() const;
    double arriveShift() const;

    ChatsTab* chats() const { return chats_; }
    wide::WideHome* wideHome() const { return wide_; }
    // Opens a page from the home: the right pane on the computer, else the home's own stack.
    void openPage(QWidget* page, std::optional<QString> id = std::nullopt);
    void openSearch();

    static HomePages& pages();

protected:
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void sync();
    StatusActions statusActions();
    QWidget* pageOr(const std::function<QWidget*()>& make, const QString& title);
    QWidget* tabPage(kit::VeskTab tab);
    void addContact();
    void openSettings();

    AppState* state_;
    wide::WideHome* wide_;
    QStackedWidget* body_;
    ChatsTab* chats_;
    std::map<kit::VeskTab, QWidget*> tabPages_;
    kit::VeskTab tab_ = kit::VeskTab::chats;
    std::set<kit::VeskTab> visited_{kit::VeskTab::chats};
    int slide_ = 1;
    motion::Motion arrive_{1.0};
    QPointer<QWidget> arriving_;
    bool linked_ = false;
    bool fedLink_ = false;  // this home gave the rows their queue and link feeds
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::home
