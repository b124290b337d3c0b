// The search page: the query field, the filter chips and what was found on
// this device: chats by name and messages grouped per chat, newest first.
// Typing runs a search 110 ms after the last key; only the newest run lands.
// A query that reads as a person ("@" and a name) also asks the public handle
// registry 600 ms after the last key, over Tor, on a worker; only the answer
// for the latest query lands, and an ask refused because Tor was not up is
// asked again once it is. Keys: arrows move through the results (the people
// section among them), Enter opens the current one (the first when none was
// picked), Escape clears the field, then leaves.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/contacts/handle_registry.h"
#include "core/runtime/clock.h"
#include "app/db/rows/row_text.h"
#include "app/db/rows/row_value.h"
#include "app/session/chat_lines.h"
#include "screens/home/chat_order.h"
#include "screens/home/people_section.h"
#include "widgets/kit/search_morph.h"
#include "widgets/motion/frame_clock.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zenfa {
class AppState;
class Session;
namespace kit {
class FilterChips;
class PressScale;
class SearchField;
class SearchMorph;
}  // namespace kit
}  // namespace zenfa

namespace zenfa::home {

// One chat found by its name.
struct NameHit {
    std::optional<std::string> groupId, peer;
    std::string name, line;
    std::optional<std::int64_t> avatar;
};

// One message found.
struct MessageHit {
    std::string uid;
    std::string text;  // a poll's options follow its text
    bool outgoing = false;
    std::string who;   // "You", or the sender's shown name
    std::int64_t writtenAt = 0;
    std::optional<std::string> mediaPath, fileName;
    bool poll = false, video = false;
};

// One chat's block of message hits.
struct ChatHits {
    std::optional<std::string> groupId, peer;
    std::string name;
    std::optional<std::int64_t> avatar;
    std::vector<MessageHit> hits;
    // Hits of a chat whose screenshot rule hides what it says: counted, never shown.
    std::int64_t kept = 0;
};

struct SearchFound {
    std::vector<NameHit> names;
    std::vector<ChatHits> blocks;
};

// Groups a newest-first answer per chat, in the order each chat first came;
// `nameOf` gives a chat's shown name (peer id or group id given).
std::vector<ChatHits> groupHits(const RowList& answer,
                                const std::function<std::string(const std::optional<std::string>& group,
                                                                const std::string& peer)>& nameOf);
// The accepted contacts whose name or id holds the typed text, any letter case.
std::vector<NameHit> matchNames(const RowList& contacts, const std::string& typed);
// The groups and rooms, then the developer chat, whose name holds the typed
// text; a group's second line tells its state (ended, joining, members).
std::vector<NameHit> matchGroupNames(const std::vector<GroupPreview>& groups, const std::optional<DevLine>& dev,
                                     const std::string& typed, std::int64_t now,
                                     const std::function<bool(const std::string&)>& roomFull);
// Turns the hits of every block that `hidden` names into its kept count.
void keepHiddenHits(std::vector<ChatHits>& blocks, const std::function<bool(const ChatHits&)>& hidden);
// The blocks hidden by the state's lines: contacts and groups (rooms too)
// whose screenshot rule hides their contents.
std::function<bool(const ChatHits&)> hiddenByLines(const std::vector<ContactPreview>& contacts,
                                                    const std::vector<GroupPreview>& groups);
QCoro::Task<SearchFound> runSearch(std::shared_ptr<const Session> session, std::string typed, SearchKind kind);

class SearchScreen : public QWidget {
public:
    explicit SearchScreen(AppState* state, QWidget* parent = nullptr);
    ~SearchScreen() override;

    kit::SearchField* field() const { return field_; }
    kit::FilterChips* filters() const { return chips_; }
    SearchKind picked() const { return picked_; }
    void pick(SearchKind kind);
    // What is on screen: "intro", "nothing" or "results".
    std::string showing() const;
    const SearchFound& found() const { return found_; }
    bool searched() const { return searched_; }
    QCoro::Task<> run();
    // The people lookup of the field's query (also the ask card's tap).
    QCoro::Task<> askPeople();
    // The network state may have moved: an ask that failed is asked again once it is up.
    void servicesMoved();
    // What the people section shows, none when there is no section.
    std::optional<std::string> peopleShown() const;
    PeopleSection* peopleSection() const { return section_.data(); }
    // The swap of the shown view: how far the new one has come in (1 at
    // rest) and the old one's opacity (0 once it is gone).
    double contentIn() const;
    double contentOut() const;
    bool peopleAsking() const { return asking_; }
    bool peopleSlow() const { return slow_; }
    const std::vector<PublicHandle>& people() const { return people_; }
    PeopleError peopleError() const { return peopleError_; }
    // The taps of the results in order, and the one Enter opens.
    const std::vector<QPointer<kit::PressScale>>& taps() const { return taps_; }
    int current() const { return current_; }
    // The page comes from the home's search door: the field flies out of it
    // while the page fades in, and back into it when the page goes.
    void flyFrom(QWidget* door);
    // The page route's fade of the page (over the first 45 %) and of its
    // parts other than the field (from 35 %, and back from 45 %).
    static double pageFade(double p, bool reverse, bool still);
    static double partsFade(double p, bool reverse, bool still);
    // The flying field while a flight runs, none otherwise.
    kit::SearchMorph* flight() const { return flight_.data(); }
    // The chats whose block shows all its hits; kept while the chat stays in the results.
    const std::set<std::string>& allShown() const { return allShown_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent*) override;

private:
    void typed();
    void stepRoute(double p, bool leaving);
    void endFlight();
    void show(const SearchFound& found);
    void open(std::optional<std::string> group, std::optional<std::string> peer, std::optional<std::string> uid);
    void move(int delta);
    void leave();
    bool servicesReady() const;
    void redrawPeople();

    AppState* state_;
    kit::SearchField* field_;
    kit::FilterChips* chips_;
    QStackedWidget* content_;
    QWidget* intro_;
    QWidget* nothing_;
    QScrollArea* scroll_;
    QWidget* list_ = nullptr;
    SearchKind picked_ = SearchKind::all;
    SearchKind shown_ = SearchKind::all;
    QTimer runTimer_;
    int runNumber_ = 0;
    bool searched_ = false;
    SearchFound found_;
    std::vector<QPointer<kit::PressScale>> taps_;
    int current_ = -1;
    std::set<std::string> allShown_;
    QWidget* back_ = nullptr;
    QPointer<QWidget> door_;
    QPointer<kit::SearchMorph> flight_;
    bool focusAtPop_ = false;
    Timer peopleTimer_, slowTimer_;  // on the app clock
    std::optional<std::string> asked_;
    bool asking_ = false, slow_ = false, servicesSeen_ = true;
    std::vector<PublicHandle> people_;
    PeopleError peopleError_ = PeopleError::none;
    // Kept across runs, so that a new state of the lookup fades in over the old one.
    QPointer<PeopleSection> section_;
    class SwapCover;
    void showContent(QWidget* view);
    void swapMoved();
    SwapCover* cover_ = nullptr;
    QPointer<QWidget> swapping_;
    motion::Motion swap_{1.0};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::home
