#include "screens/home/search_screen.h"
#include "app/session/app_state_session.h"

#include <algorithm>
#include <map>
#include <set>

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/db/rows/search_rows.h"
#include "core/wire/polls.h"
#include "screens/home/search_results.h"
#include "app/session/session.h"
#include "core/runtime/clock.h"
#include "l10n/dates.h"
#include "l10n/l10n.h"
#include "screens/home/chat_door.h"
#include "screens/home/home_text.h"
#include "screens/home/people_section.h"
#include "screens/home/person_sheet.h"
#include "app/state/app_state.h"
#include "widgets/kit/kit_style.h"
#include "widgets/motion/curves.h"
#include "widgets/motion/frame_clock.h"
#include "widgets/kit/kit_text.h"
#include "widgets/kit/rows.h"
#include "widgets/kit/hero.h"
#include "widgets/kit/search_field.h"
#include "widgets/kit/search_morph.h"
#include "widgets/motion/page_route.h"
#include "widgets/motion/swaps.h"
#include "widgets/kit/stroke_icon.h"
#include "widgets/route/nav_stack.h"
#include "widgets/theme/vesk_colors.h"
#include "widgets/theme/vesk_type.h"

namespace zenfa::home {

namespace {

const SearchKind kKinds[] = {SearchKind::all, SearchKind::photos, SearchKind::videos, SearchKind::files,
                             SearchKind::links};

// A name folded as the search folds words: any case, accents dropped.
std::string lower(std::string_view s) { return trimmed(foldForSearch(s)); }

// A picture, a title and a line, centred.
class Centre : public QWidget {
public:
    Centre(QStringList icon, const QString& title, const QString& line, QWidget* parent)
        : QWidget(parent), icon_(std::move(icon)) {
        title_ = new kit::KitText(title, VeskType::serif(22).font(), VeskColors::text, 2, 0, Qt::AlignHCenter, this);
        line_ = new kit::KitText(line, VeskType::sans({.size = 12.5}).font(), VeskColors::text2, 4, 1.5,
                                 Qt::AlignHCenter, this);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int inner = std::min(width() - 48, 320);
        const int th = title_->heightForWidth(inner), lh = line_->heightForWidth(inner);
        int y = std::max(24, (height() - (56 + 14 + th + 6 + lh)) / 3) + 56 + 14;
        title_->setGeometry((width() - inner) / 2, y, inner, th);
        line_->setGeometry((width() - inner) / 2, y + th + 6, inner, lh);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double top = title_->y() - 14 - 56;
        const QPointF c(width() / 2.0, top + 28);
        p.setPen(Qt::NoPen);
        p.setBrush(VeskColors::amberSoft());
        p.drawEllipse(c, 28, 28);
        kit::paintStrokeIcon(p, QRectF(c.x() - 12, c.y() - 12, 24, 24), icon_, VeskColors::amber(), 1.8);
    }

private:
    QStringList icon_;
    kit::KitText* title_;
    kit::KitText* line_;
};

kit::KitText* label(const QString& text, QWidget* parent) {
    auto* l = new kit::KitText(text.toUpper(), VeskType::sans({.letter = 0.08, .size = 11, .weight = 600}).font(),
                               VeskColors::text3, 1, 0, Qt::AlignLeft, parent);
    l->setContentsMargins(4, 10, 4, 4);
    return l;
}


}  // namespace

// ---- The run ----

std::vector<ChatHits> groupHits(const RowList& answer,
                                const std::function<std::string(const std::optional<std::string>&,
                                                                const std::string&)>& nameOf) {
    std::vector<ChatHits> blocks;
    std::map<std::string, std::size_t> at;
    for (const RowMap& row : answer) {
        const auto group = rowText(row, "group_id");
        const std::string peer = rowTextOr(row, "peer_id");
        const bool inGroup = group && !group->empty();
        const std::string key = inGroup ? "g:" + *group : "p:" + peer;
        auto it = at.find(key);
        if (it == at.end()) {
            ChatHits block;
            if (inGroup) block.groupId = group;
            else block.peer = peer;
            block.name = nameOf(inGroup ? group : std::nullopt, peer);
            it = at.emplace(key, blocks.size()).first;
            blocks.push_back(std::move(block));
        }
        MessageHit hit;
        hit.uid = rowTextOr(row, "msg_uid");
        hit.text = rowTextOr(row, "plaintext");
        if (auto poll = rowText(row, "poll")) {
            if (auto spec = wire::PollSpec::parse(std::string_view(*poll))) {
                hit.poll = true;
                std::string options;
                for (const std::string& o : spec->options) options += (options.empty() ? "" : " \u00B7 ") + o;
                hit.text += "  \u00B7  " + options;
            }
        }
        hit.outgoing = rowTextOr(row, "direction") == "out";
        hit.who = hit.outgoing ? std::string(l10n().groupInfoYou()) : nameOf(std::nullopt, peer);
        hit.writtenAt = rowWrittenAt(row);
        hit.mediaPath = rowText(row, "media_path");
        auto file = rowText(row, "file_name");
        if (file && !isVoiceName(*file)) hit.fileName = file;
        hit.video = file && nameSaysVideo(*file);
        blocks[it->second].hits.push_back(std::move(hit));
    }
    return blocks;
}

void keepHiddenHits(std::vector<ChatHits>& blocks, const std::function<bool(const ChatHits&)>& hidden) {
    if (!hidden) return;
    for (ChatHits& b : blocks) {
        if (!hidden(b)) continue;
        b.kept += std::int64_t(b.hits.size());
        b.hits.clear();
    }
}

std::function<bool(const ChatHits&)> hiddenByLines(const std::vector<ContactPreview>& contacts,
                                                    const std::vector<GroupPreview>& groups) {
    std::set<std::string> peers, rooms;
    for (const ContactPreview& c : contacts)
        if (c.contentsHidden) peers.insert(c.id);
    for (const GroupPreview& g : groups)
        if (g.contentsHidden) rooms.insert(g.groupId);
    return [peers = std::move(peers), rooms = std::move(rooms)](const ChatHits& b) {
        return b.groupId ? rooms.count(*b.groupId) > 0 : b.peer && peers.count(*b.peer) > 0;
    };
}

std::vector<NameHit> matchNames(const RowList& contacts, const std::string& typed) {
    std::vector<NameHit> names;
    const std::string want = lower(typed);
    if (want.empty()) return names;
    for (const RowMap& c : contacts) {
        if (rowIntOr(c, "accepted").value_or(0) != 1 || rowIntOr(c, "blocked").value_or(0) == 1 ||
            rowIntOr(c, "archived").value_or(0) == 1)
            continue;
        const std::string id = rowTextOr(c, "vesk_id");
        const std::string name = rowText(c, "nickname").value_or(id);
        if (lower(name).find(want) == std::string::npos && lower(id).find(want) == std::string::npos) continue;
        names.push_back({std::nullopt, id, name, id, rowIntOr(c, "avatar")});
    }
    return names;
}

std::vector<NameHit> matchGroupNames(const std::vector<GroupPreview>& groups, const std::optional<DevLine>& dev,
                                     const std::string& typed, std::int64_t now,
                                     const std::function<bool(const std::string&)>& roomFull) {
    std::vector<NameHit> names;
    const std::string want = lower(typed);
    if (want.empty()) return names;
    const auto& t = l10n();
    for (const GroupPreview& g : groups) {
        if (lower(g.name).find(want) == std::string::npos) continue;
        std::string line;
        if (g.endLine) line = *g.endLine;
        else if (g.expiresAt && g.joiningAt && *g.joiningAt >= 1) {
            const std::int64_t since = now - *g.joiningAt;
            if (roomFull && roomFull(g.groupId)) line = t.roomJoinFullShort();
            else if (since >= 0 && since < 120'000) line = t.roomJoinWaitingToJoin();
            else line = t.serversNotAnswering();
        } else {
            line = t.groupInfo1Member(g.memberCount);
        }
        names.push_back({g.groupId, std::nullopt, g.name, line, std::nullopt});
    }
    if (dev && !dev->archived) {
        const std::string title(t.devRowTitle());
        if (lower(t.devName()).find(want) != std::string::npos || lower(title).find(want) != std::string::npos)
            names.push_back({std::nullopt, dev->chatId, title, std::string(t.devPinned()), std::nullopt});
    }
    return names;
}

QCoro::Task<SearchFound> runSearch(std::shared_ptr<const Session> session, std::string typed, SearchKind kind) {
    SearchFound found;
    const std::string match = ftsMatch(typed);
    const RowList contacts = co_await session->contacts();
    std::map<std::string, std::string> names;
    for (const RowMap& c : contacts) {
        const std::string id = rowTextOr(c, "vesk_id");
        names[id] = rowText(c, "nickname").value_or(id);
    }
    std::map<std::string, std::string> groups;
    const RowList groupRows = co_await session->loadGroups();
    for (const RowMap& g : groupRows) groups[rowTextOr(g, "group_id")] = rowTextOr(g, "name");
    if (kind == SearchKind::all) found.names = matchNames(contacts, typed);
    std::optional<std::string> asked;
    if (!match.empty()) asked = match;
    const RowList answer = co_await session->searchMessages(asked, kind);
    found.blocks = groupHits(answer, [&](const std::optional<std::string>& group, const std::string& peer) {
        if (group) {
            auto it = groups.find(*group);
            return it != groups.end() ? it->second : *group;
        }
        auto it = names.find(peer);
        return it != names.end() ? it->second : peer;
    });
    co_return found;
}

// ---- The page ----

SearchScreen::SearchScreen(AppState* state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("searchScreen");
    const auto& t = l10n();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(8, 10, 16, 4);
    row->setSpacing(6);
    auto* back = new kit::BackChevron(q(t.commonBack()), [this] { leave(); }, top);
    back->setObjectName("searchBack");
    back->setFixedSize(40, 44);
    row->addWidget(back);
    back_ = back;
    field_ = new kit::SearchField(q(t.searchHint()), q(t.searchClear()), top);
    field_->setObjectName("searchField");
    field_->setOnChanged([this](const QString&) { typed(); });
    field_->editor()->installEventFilter(this);
    row->addWidget(field_, 1);
    column->addWidget(top);
    chips_ = new kit::FilterChips({q(t.searchFilterAll()), q(t.searchFilterPhotos()), q(t.searchFilterVideos()),
                                   q(t.searchFilterFiles()), q(t.searchFilterLinks())},
                                  0, [this](int i) { pick(kKinds[i]); }, this);
    column->addWidget(chips_);
    content_ = new QStackedWidget(this);
    intro_ = new Centre({"M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z", "M16.5 16.5L21 21"}, q(t.searchIntroTitle()),
                        q(t.searchIntroLineDesk()), content_);
    nothing_ = new Centre({"M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14z", "M8.5 11h5"}, q(t.searchNothing()),
                          q(t.searchNothingLine()), content_);
    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName("searchResults");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    content_->addWidget(intro_);
    content_->addWidget(nothing_);
    content_->addWidget(scroll_);
    column->addWidget(content_, 1);
    runTimer_.setSingleShot(true);
    runTimer_.setInterval(110);
    connect(&runTimer_, &QTimer::timeout, this, [this] { run(); });
    swap_.onChange([this] { swapMoved(); });
    swap_.onDone([this] { swapMoved(); });
    servicesSeen_ = servicesReady();
    if (state_) connect(state_, &AppState::changed, this, [this] { servicesMoved(); });
    setFocusProxy(field_->editor());
    // The route: a fade of 300 ms in and 260 ms out (150 ms each way, linear, under reduced motion).
    motion::PageTransition route;
    route.duration = [](bool reverse) {
        return motion::motionStill() ? Millis{150} : Millis{reverse ? 260 : 300};
    };
    route.frame = [](double p, bool reverse, QSizeF, bool still) {
        motion::PreviewFrame f;
        f.opacity = pageFade(p, reverse, still);
        return f;
    };
    std::weak_ptr<int> alive = alive_;
    route.step = [this, alive](double p, bool leaving) {
        if (!alive.expired()) stepRoute(p, leaving);
    };
    motion::setPageTransition(this, std::move(route));
}

SearchScreen::~SearchScreen() {
    endFlight();
}

double SearchScreen::pageFade(double p, bool reverse, bool still) {
    p = std::clamp(p, 0.0, 1.0);
    if (still) return p;
    return motion::interval(0, 0.45, reverse ? motion::Curve(motion::easeIn) : motion::Curve(motion::easeOut), p);
}

double SearchScreen::partsFade(double p, bool reverse, bool still) {
    if (still) return 1;
    return reverse ? motion::interval(0.45, 1, motion::easeInCubic, p) : motion::interval(0.35, 1, motion::easeOutCubic, p);
}

void SearchScreen::flyFrom(QWidget* door) { door_ = door; }


void SearchScreen::stepRoute(double p, bool leaving) {
    const bool still = motion::motionStill();
    const bool settled = (!leaving && p >= 1) || (leaving && p <= 0);
    const double parts = settled ? 1 : partsFade(p, leaving, still);
    for (QWidget* w : {back_, static_cast<QWidget*>(chips_), static_cast<QWidget*>(content_)})
        motion::setViewOpacity(w, parts);
    // The field flies between the door and its place; both stand hidden meanwhile.
    QWidget* top = window();
    if (settled || still || !door_ || !door_->isVisible() || !top || top == this) return endFlight();
    if (!flight_) {
        kit::MorphLook look{leaving ? field_->text() : QString(), q(l10n().searchHint()), leaving && focusAtPop_};
        flight_ = new kit::SearchMorph(std::move(look), top);
        flight_->setLayoutDirection(layoutDirection());
        flight_->show();
    }
    flight_->raise();
    motion::setViewOpacity(field_, 0);
    motion::setViewOpacity(door_, 0);
    const QRectF from(door_->mapTo(top, QPoint(0, 0)), QSizeF(door_->size()));
    const QRectF at(field_->mapTo(top, QPoint(0, 0)), QSizeF(field_->size()));
    // The door's disc is 38 across, at the top centre of its box.
    const QRectF disc(from.center().x() - 19, from.top() + (from.height() - 38) / 2, 38, 38);
    const double t = motion::cubicBezier(0.4, 0, 0.2, 1, p);
    flight_->place(kit::heroRect(disc, at, t), p);
}

void SearchScreen::endFlight() {
    if (flight_) flight_->deleteLater();
    flight_ = nullptr;
    motion::setViewOpacity(field_, 1);
    motion::setViewOpacity(door_, 1);
}

bool SearchScreen::servicesReady() const {
    const auto& ready = peopleHooks().servicesReady;
    return !ready || ready();
}

std::optional<std::string> SearchScreen::peopleShown() const {
    auto* section = section_.data();
    if (!section || content_->currentWidget() != scroll_) return std::nullopt;
    return section->shownKey();
}

QCoro::Task<> SearchScreen::askPeople() {
    const auto query = peopleQuery(field_->text().toStdString());
    if (!query) co_return;
    if (asking_ && asked_ == query) co_return;
    slowTimer_.stop();
    if (!servicesReady()) {
        servicesSeen_ = false;
        asked_ = query;
        asking_ = false;
        slow_ = false;
        people_.clear();
        peopleError_ = PeopleError::offline;
        redrawPeople();
        co_return;
    }
    std::weak_ptr<int> alive = alive_;
    slowTimer_.start(std::chrono::milliseconds(10000), false, [this, alive, query] {
        if (alive.expired() || asked_ != query) return;
        slow_ = true;
        redrawPeople();
    });
    asked_ = query;
    asking_ = true;
    slow_ = false;
    redrawPeople();
    PeopleFound found{PeopleError::unreachable, {}};
    try {
        // The hook posts through the engine on a worker with its own time-out.
        if (const auto& search = peopleHooks().search) found = co_await search(*query);
    } catch (...) {
        found = {PeopleError::unreachable, {}};
    }
    if (alive.expired() || asked_ != query) co_return;  // a newer query took over
    slowTimer_.stop();
    asking_ = false;
    slow_ = false;
    people_ = std::move(found.people);
    peopleError_ = found.error;
    redrawPeople();
}

void SearchScreen::servicesMoved() {
    const bool ready = servicesReady();
    if (ready == servicesSeen_) return;
    servicesSeen_ = ready;
    redrawPeople();
    if (!ready || asking_ || peopleError_ == PeopleError::none) return;
    const auto query = peopleQuery(field_->text().toStdString());
    if (query && query == asked_) askPeople();
}

void SearchScreen::redrawPeople() {
    // The list is made again; the keyboard's place is kept by the row's name.
    QString at;
    if (current_ >= 0 && current_ < int(taps_.size()) && taps_[std::size_t(current_)])
        at = taps_[std::size_t(current_)]->objectName();
    show(found_);
    if (at.isEmpty()) return;
    for (int i = 0; i < int(taps_.size()); ++i) {
        if (!taps_[std::size_t(i)] || taps_[std::size_t(i)]->objectName() != at) continue;
        current_ = i;
        taps_[std::size_t(i)]->setSelected(true);
        scroll_->ensureWidgetVisible(taps_[std::size_t(i)]);
        return;
    }
}

void SearchScreen::showEvent(QShowEvent*) { field_->editor()->setFocus(); }

std::string SearchScreen::showing() const {
    if (content_->currentWidget() == intro_) return "intro";
    if (content_->currentWidget() == nothing_) return "nothing";
    return "results";
}

void SearchScreen::typed() {
    runTimer_.start();
    peopleTimer_.stop();
    const std::string text = field_->text().toStdString();
    std::weak_ptr<int> alive = alive_;
    if (looksLikePerson(text) && peopleQuery(text))
        peopleTimer_.start(std::chrono::milliseconds(600), false, [this, alive] {
            if (!alive.expired()) askPeople();
        });
}

void SearchScreen::pick(SearchKind kind) {
    if (kind == picked_) return;
    picked_ = kind;
    for (int i = 0; i < 5; ++i)
        if (kKinds[i] == kind) chips_->setPicked(i);
    runTimer_.stop();
    run();
}

QCoro::Task<> SearchScreen::run() {
    runTimer_.stop();
    const int number = ++runNumber_;
    const std::string text = field_->text().toStdString();
    const SearchKind kind = picked_;
    if (ftsMatch(text).empty() && kind == SearchKind::all) {
        searched_ = false;
        found_ = {};
        shown_ = kind;
        show(found_);
        co_return;
    }
    std::weak_ptr<int> alive = alive_;
    SearchFound found = co_await runSearch(currentSession(), text, kind);
    if (alive.expired() || number != runNumber_) co_return;
    if (state_) {
        const ChatLists& lists = state_->session().lists;
        keepHiddenHits(found.blocks, hiddenByLines(lists.contactPreviews, lists.groupPreviews));
        if (kind == SearchKind::all) {
            const auto& full = state_->session().messaging.roomsFull;
            auto names = matchGroupNames(lists.groupPreviews, devLineOf(lists.devRow), text, Clock::current().nowMs(),
                                         [&full](const std::string& id) { return full.count(id) > 0; });
            names.insert(names.end(), found.names.begin(), found.names.end());
            found.names = std::move(names);
        }
    }
    searched_ = true;
    shown_ = kind;
    found_ = std::move(found);
    show(found_);
}

void SearchScreen::show(const SearchFound& found) {
    taps_.clear();
    current_ = -1;
    const std::string text = field_->text().toStdString();
    const auto peopleQ = picked_ == SearchKind::all && shown_ == SearchKind::all ? peopleQuery(text) : std::nullopt;
    if (!searched_ || !peopleQ) {
        if (section_) section_->deleteLater();  // the next section starts afresh
        section_ = nullptr;
    }
    if (!searched_) {
        showContent(intro_);
        return;
    }
    if (found.names.empty() && found.blocks.empty() && !peopleQ) {
        showContent(nothing_);
        return;
    }
    const auto& t = l10n();
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 4, 16, 16);
    column->setSpacing(4);
    auto addPeople = [&] {
        PeopleView v;
        v.query = *peopleQ;
        v.asked = asked_ == peopleQ;
        v.busy = asking_;
        v.slow = slow_;
        v.offline = !servicesReady();
        v.found = people_;
        v.error = peopleError_;
        PeopleSection::Actions a;
        // The list is made again by the ask: not from inside the card's own tap.
        a.ask = [this] { QMetaObject::invokeMethod(this, [this] { askPeople(); }, Qt::QueuedConnection); };
        a.openPerson = [this](const PublicHandle& h) {
            field_->editor()->clearFocus();
            showPersonSheet(this, h);
        };
        a.addContact = [this] {
            kit::haptic(kit::Haptic::selectionClick);
            field_->editor()->clearFocus();
            if (const auto& addContact = peopleHooks().addContact) addContact(this);
        };
        if (section_) {
            section_->setView(v);
        } else {
            section_ = new PeopleSection(v, std::move(a), list);
        }
        column->addWidget(section_);  // moved out of the old list before that goes
        for (const auto& tap : section_->taps()) taps_.push_back(tap);
    };
    const bool peopleFirst = peopleQ && looksLikePerson(text);
    if (peopleFirst) addPeople();
    const QString query = field_->text();
    if (!found.names.empty()) {
        column->addWidget(label(q(t.searchChats()), list));
        for (const NameHit& n : found.names) {
            auto* r = new NameRow(n, query, [this, n] { open(n.groupId, n.peer, std::nullopt); }, list);
            r->setObjectName(q("name_" + n.peer.value_or(n.groupId.value_or(""))));
            column->addWidget(r);
            taps_.push_back(r);
        }
    }
    // A block keeps its "all shown" while its chat stays in the results.
    std::set<std::string> stay;
    for (const ChatHits& b : found.blocks) stay.insert(b.groupId ? "g:" + *b.groupId : "p:" + b.peer.value_or(""));
    std::erase_if(allShown_, [&stay](const std::string& k) { return !stay.count(k); });
    if (!found.blocks.empty()) {
        column->addWidget(label(q(t.restoreMessages()), list));
        for (const ChatHits& b : found.blocks) {
            const std::string key = b.groupId ? "g:" + *b.groupId : "p:" + b.peer.value_or("");
            auto* block = new ChatBlock(
                b, query, shown_, allShown_.count(key) > 0, kit::desktopBuild(),
                [this](auto g, auto p, auto uid) { open(std::move(g), std::move(p), std::move(uid)); },
                [this, key] { allShown_.insert(key); }, list);
            column->addWidget(block);
            for (const auto& tap : block->taps()) taps_.push_back(tap);
        }
    }
    if (peopleQ && !peopleFirst) addPeople();
    column->addStretch(1);
    if (QWidget* old = scroll_->takeWidget()) old->deleteLater();  // the old list goes once its events are done
    scroll_->setWidget(list);
    list->setAutoFillBackground(false);  // the page paints the ground
    list_ = list;
    showContent(scroll_);
}

// The intro, nothing found and the results swap in 200 ms: the old view
// fades out (ease-in cubic) while the new one fades in and rises from 1.5 %
// of its height below (ease-out cubic). New results under the same view
// simply replace the old ones.
class SearchScreen::SwapCover : public QWidget {
public:
    SwapCover(QPixmap old, QWidget* parent) : QWidget(parent), old_(std::move(old)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(opacity);
        p.drawPixmap(QPoint(0, 0), old_);
    }

private:
    QPixmap old_;
};

void SearchScreen::showContent(QWidget* view) {
    QWidget* old = content_->currentWidget();
    if (old == view) return;
    const bool fade = old && isVisible() && !motion::motionStill() && content_->width() > 0;
    if (cover_) cover_->deleteLater();
    cover_ = nullptr;
    if (fade) {
        cover_ = new SwapCover(old->grab(), this);
        cover_->setGeometry(content_->geometry());
    }
    content_->setCurrentWidget(view);
    if (!fade) {
        swap_.jumpTo(1);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0);
    view->setGraphicsEffect(effect);
    cover_->show();
    cover_->raise();
    swapping_ = view;
    swap_.run(0, 1, Millis{200});
}

double SearchScreen::contentIn() const { return swapping_ ? motion::easeOutCubic(swap_.value()) : 1.0; }
double SearchScreen::contentOut() const { return cover_ ? 1 - motion::easeInCubic(swap_.value()) : 0.0; }

void SearchScreen::swapMoved() {
    if (!swapping_) return;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(swapping_->graphicsEffect())) effect->setOpacity(contentIn());
    swapping_->move(0, int(std::lround(content_->height() * 0.015 * (1 - contentIn()))));
    if (cover_) {
        cover_->opacity = contentOut();
        cover_->update();
    }
    if (swap_.running()) return;
    swapping_->setGraphicsEffect(nullptr);
    swapping_->move(0, 0);
    swapping_ = nullptr;
    if (cover_) cover_->deleteLater();
    cover_ = nullptr;
}

void SearchScreen::open(std::optional<std::string> group, std::optional<std::string> peer,
                        std::optional<std::string> uid) {
    field_->editor()->clearFocus();
    openChatAt(this, std::move(peer), std::move(group), std::move(uid));
}

void SearchScreen::move(int delta) {
    std::vector<int> live;
    for (int i = 0; i < int(taps_.size()); ++i)
        if (taps_[std::size_t(i)] && !taps_[std::size_t(i)]->isHidden()) live.push_back(i);
    if (live.empty()) return;
    auto at = std::find(live.begin(), live.end(), current_);
    int pos = at == live.end() ? (delta > 0 ? -1 : int(live.size())) : int(at - live.begin());
    pos = std::clamp(pos + delta, 0, int(live.size()) - 1);
    current_ = live[std::size_t(pos)];
    kit::PressScale* row = taps_[std::size_t(current_)];
    row->setSelected(true);
    for (const auto& other : taps_)
        if (other && other != row) other->setSelected(false);
    scroll_->ensureWidgetVisible(row);
}

void SearchScreen::leave() {
    // The field flies back with its text and, when it had it, its focus.
    focusAtPop_ = field_->editor()->hasFocus();
    field_->editor()->clearFocus();
    if (Route* own = Route::enclosing(this); own && own->stack()) own->stack()->pop();
}

bool SearchScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->editor() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up || k->key() == Qt::Key_Return ||
            k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape) {
            keyPressEvent(k);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchScreen::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Down: move(1); break;
    case Qt::Key_Up: move(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (runTimer_.isActive()) break;  // the run for the last keys has not landed yet
        if (current_ < 0) move(1);
        if (current_ >= 0 && taps_[std::size_t(current_)]) taps_[std::size_t(current_)]->activate();
        break;
    }
    case Qt::Key_Escape:
        if (!field_->text().isEmpty()) field_->setText({});
        else leave();
        break;
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void SearchScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VeskColors::ink());
}

}  // namespace zenfa::home
