// One complete program instance driven over stdin and stdout: the computer's
// start on its own data folder and vault (made or opened with a passphrase
// typed into the lock screen), the application state booted with the
// program's own joins, on the offscreen platform, with its relays pointed at
// one loopback relay. It reads one command a line and answers one JSON line:
//
//   invite                       {"ok":true,"link":...}        the own invite link
//   paste <link>                 {"ok":true,"added":b,"message":...}
//   contacts                     {"ok":true,"contacts":[{"id","accepted","session","onion","fc"}]}
//   accept <id>                  {"ok":true}
//   send <id> <text>             {"ok":true,"uid":...}
//   edit <id> <uid> <text>       {"ok":true}
//   react <id> <uid> <emoji>     {"ok":true}
//   pin <id> <uid>               {"ok":true}
//   takeback <id> <uid>          {"ok":true}
//   messages <id>                {"ok":true,"messages":[{"uid","dir","text","delivered","sending","failed",
//                                "parked","edited","pinned","reactions"}]}
//   engine                       {"ok":true,"transport":...,"tor_ready":b,"link_up":b}
//                                the engine's relay state and counts, the route's readiness
//   mode <private|balanced>      {"ok":true}                   the send mode switched
//   torstop                      {"ok":true,"answer":...}      the engine's tor stopped
//   quit                         {"ok":true}, then the program ends
//
// What the user sees and does, answered before the program is ready too:
//
//   screen                       {"ok":true,"root":...,"lock":...,"stop":...,"gate":...,"step":...,
//                                "moving":b,"invite_shown":...,"home":b,"focus":...}   what the window shows
//   key <Return|Escape|Tab|...>  {"ok":true,"to":...}          one key pressed in the focused control
//   type <text>                  {"ok":true,"to":...}          the text typed into the focused control
//   shot <path>                  {"ok":true}                   the window saved as a PNG
//
// At-rest helpers, through the program's own stores:
//
//   note <text>                  {"ok":true}                   a message kept in the own notes chat
//   picture <name> <text>        {"ok":true,"path":...}        a PNG (the text in its comment) in the media folder
//   pref <key> <value>           {"ok":true}                   a preference and a key-store entry kept
//   prefget <key>                {"ok":true,"value":...}       the preference read back
//   dbkeys                       {"ok":true,"databases":[{"path","key"}]}   the container databases and keys
//   autostart <on|off>           {"ok":true,"answer":...,"entry":...}       start at sign-in switched
//   wipe                         {"ok":true}, then the wipe runs and the program ends
//
// With "--keys" the test types the passphrase itself (no typing here); with
// "--onboard" the first run goes through the first-run flow.
//
// Before the program is ready it answers {"ok":false,"error":"not ready"};
// the first line it writes by itself is {"ready":true,"id":...,"pairing":b},
// where "pairing" tells whether first messages that come at an invite are filed.
#include <unistd.h>

#include <algorithm>
#include <typeinfo>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include "app/chat/chat_hooks.h"
#include "app/chat/chat_state.h"
#include "app/db/rows/row_text.h"
#include "app/db/key_store_call.h"
#include "app/db/vesk_db.h"
#include "app/lock/vesk_container.h"
#include "app/lock/wipe.h"
#include "app/lock/lock_state.h"
#include "app/lock/within.h"
#include "app/receive/app_state_receive.h"
#include "app/send/app_state_outbox.h"
#include "app/send/app_state_route.h"
#include "app/send/side_frames.h"
#include "app/session/session.h"
#include "app/signal/signal_session.h"
#include "app/state/app_state.h"
#include "app/state/app_state_contacts.h"
#include "app/wiring/contact_joins.h"
#include "core/runtime/trace.h"
#include "core/fs/file_system.h"
#include "core/store/key_store.h"
#include "core/util/json.h"
#include "desktop/host/autostart.h"
#include "desktop/host/desktop_services.h"
#include "desktop/seal/system_seal.h"
#include "desktop/start/desktop_start.h"
#include "screens/chat/chat_page.h"
#include "screens/desktop/desktop_lock_screen.h"
#include "screens/desktop/desktop_stop_page.h"
#include "screens/home/home_screen.h"
#include "screens/identity/add_contacts_page.h"
#include "screens/lock/lock_layer.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/root/root_gates.h"
#include "screens/root/root_start.h"
#include "screens/root/root_wiring.h"
#include "screens/root/vesk_app.h"
#include "widgets/kit/secret_field.h"

namespace zenfa::e2e {
namespace {

struct Options {
    std::string dataDir, relay, mode = "balanced", passphrase = "correct horse battery staple";
    bool keys = false;     // the test types the passphrase
    bool onboard = false;  // the first run shows the first-run flow
};
Options& options() {
    static Options o;
    return o;
}

void answer(const Json& json) {
    std::cout << json.dump() << std::endl;
}
Json failed(const std::string& error) { return Json{{"ok", false}, {"error", error}}; }

// Types the passphrase into the lock screen as a user would, on the first
// run twice (a new vault) and once on later runs.
void typePassphrase() {
    DesktopStart* start = DesktopStart::current();
    auto* lock = start ? dynamic_cast<DesktopLockScreen*>(start->root()) : nullptr;
    if (!lock || lock->busy()) return;
    const QString pass = QString::fromStdString(options().passphrase);
    switch (lock->view()) {
        case DesktopLockScreen::View::choose:
            lock->toNewPass();
            break;
        case DesktopLockScreen::View::newPass:
            if (!lock->passField() || !lock->repeatField()) return;
            lock->passField()->setText(pass);
            lock->repeatField()->setText(pass);
            lock->go();
            break;
        case DesktopLockScreen::View::pass:
            if (!lock->passField() || lock->message()) return;
            lock->passField()->setText(pass);
            lock->go();
            break;
        case DesktopLockScreen::View::waiting:
        case DesktopLockScreen::View::sealed:
            break;
    }
}

class Driver {
public:
    void start() {
        lockTimer_.setInterval(100);
        QObject::connect(&lockTimer_, &QTimer::timeout, [] { typePassphrase(); });
        if (!options().keys) lockTimer_.start();
        readyTimer_.setInterval(200);
        QObject::connect(&readyTimer_, &QTimer::timeout, [this] { checkReady(); });
        readyTimer_.start();
        input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input_.get(), &QSocketNotifier::activated, [this] { readInput(); });
    }

private:
    static AppState* readyState() {
        AppState* s = AppState::global();
        if (!s || !s->ready || !SignalSession::global().bootstrapped() || !currentSession()) return nullptr;
        return s;
    }
    void checkReady() {
        AppState* s = readyState();
        if (!s || s->myId.empty()) return;
        readyTimer_.stop();
        lockTimer_.stop();
        answer(Json{{"ready", true}, {"id", s->myId}, {"pairing", static_cast<bool>(s->receive().hooks.backPair)}});
    }
    void readInput() {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input_->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
        for (auto cut = pending_.find('\n'); cut != std::string::npos; cut = pending_.find('\n')) {
            std::string line = pending_.substr(0, cut);
            pending_.erase(0, cut + 1);
            queue_.push_back(std::move(line));
        }
        if (!running_) runDetached(drainQueue(), [](std::exception_ptr) {});
    }
    // Commands run one after the other, each answering before the next starts.
    QCoro::Task<> drainQueue() {
        running_ = true;
        while (!queue_.empty()) {
            std::string line = queue_.front();
            queue_.erase(queue_.begin());
            Json reply;
            try {
                reply = co_await run(line);
            } catch (const std::exception& e) {
                reply = failed(std::string("threw: ") + e.what());
            }
            answer(reply);
        }
        running_ = false;
    }

    static std::pair<std::string, std::string> split(const std::string& text) {
        const auto cut = text.find(' ');
        if (cut == std::string::npos) return {text, ""};
        return {text.substr(0, cut), text.substr(cut + 1)};
    }

    // What the window shows, as a user would describe it.
    static Json screen() {
        DesktopStart* start = DesktopStart::current();
        Json out{{"ok", true}};
        if (!start || !start->root()) {
            out["root"] = "";
            return out;
        }
        QWidget* root = start->root();
        out["root"] = root->metaObject()->className();
        if (auto* lock = dynamic_cast<DesktopLockScreen*>(root)) {
            static const char* const views[] = {"waiting", "choose", "newPass", "pass", "sealed"};
            out["lock"] = views[static_cast<int>(lock->view())];
            out["busy"] = lock->busy();
        }
        if (auto* stop = dynamic_cast<DesktopStopPage*>(root)) {
            static const char* const stops[] = {"alreadyOpen", "notYours", "notPrivate", "failed"};
            out["stop"] = stops[static_cast<int>(stop->stop())];
        }
        QWidget* window = start->window();
        // Not every page declares its own meta object: each is told by its C++ type.
        bool home = false;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (auto* gate = dynamic_cast<OnboardingGate*>(w)) {
                static const char* const gates[] = {"failed", "splash", "moved", "onboarding", "shell"};
                out["gate"] = gates[static_cast<int>(gate->shown())];
                if (QWidget* child = gate->shownChild())
                    out["gate_child"] = std::string(child->metaObject()->className()) + ":" +
                                        child->objectName().toStdString() + (child->isVisible() ? "" : " (hidden)");
            }
            if (!w->isVisible()) continue;
            if (auto* flow = dynamic_cast<OnboardingScreen*>(w); flow && flow->stepView()) {
                out["step"] = flow->stepView()->objectName().toStdString();
                out["moving"] = flow->settling() || flow->at() != flow->target();
            }
            if (auto* page = dynamic_cast<MyZenfaScreen*>(w)) out["invite_shown"] = page->shownLink();
            if (dynamic_cast<home::HomeScreen*>(w)) home = true;
        }
        out["home"] = home;
        if (std::getenv("E2E_TREE")) {
            std::function<void(QWidget*, int)> dump = [&](QWidget* w, int depth) {
                std::cerr << std::string(depth * 2, ' ') << typeid(*w).name() << " " << w->objectName().toStdString()
                          << (w->isVisible() ? "" : " hidden") << " " << w->width() << "x" << w->height() << "\n";
                for (QObject* c : w->children())
                    if (auto* cw = qobject_cast<QWidget*>(c)) dump(cw, depth + 1);
            };
            dump(window, 0);
        }
        if (QWidget* focus = QApplication::focusWidget())
            out["focus"] = std::string(focus->metaObject()->className()) + ":" + focus->objectName().toStdString();
        return out;
    }

    // One key, or a text, as the keyboard gives it to the focused control.
    static Json press(bool oneKey, const std::string& what) {
        DesktopStart* start = DesktopStart::current();
        QWidget* window = start ? start->window() : nullptr;
        if (!window) return failed("no window");
        if (!window->isActiveWindow()) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
        QWidget* to = QApplication::focusWidget();
        if (!to || !window->isAncestorOf(to)) to = window;
        const std::string name = std::string(to->metaObject()->className()) + ":" + to->objectName().toStdString();
        if (oneKey) {
            static const std::map<std::string, Qt::Key> keys{{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter},
                                                             {"Escape", Qt::Key_Escape}, {"Tab", Qt::Key_Tab},
                                                             {"Space", Qt::Key_Space},   {"Down", Qt::Key_Down},
                                                             {"Up", Qt::Key_Up}};
            auto found = keys.find(what);
            if (found == keys.end()) return failed("unknown key");
            QTest::keyClick(to, found->second);
        } else {
            QTest::keyClicks(to, QString::fromStdString(what));
        }
        return Json{{"ok", true}, {"to", name}};
    }

    // The program's stores, written as the program writes them; a null
    // answer when `word` is none of these.
    static QCoro::Task<Json> atRest(AppState& s, const std::string& word, const std::string& rest) {
        DesktopStart* start = DesktopStart::current();
        const std::string docs = joinPath(start->dataDir(), "docs");
        if (word == "note") {
            SaveMessage m;
            m.peerId = s.myId;
            m.direction = "out";
            m.text = rest;
            auto saving = currentSession()->saveMessage(std::move(m));
            const std::int64_t row = co_await std::move(saving);
            co_return Json{{"ok", row > 0}};
        }
        if (word == "picture") {
            auto [name, text] = split(rest);
            QImage picture(48, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            picture.setText("Comment", QString::fromStdString(text));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            auto making = VeskContainer::everyday.mediaDir();
            const std::string folder = co_await std::move(making);
            const std::string path = joinPath(folder, name);
            files().write(path, Bytes(png.begin(), png.end()));
            co_return Json{{"ok", true}, {"path", path}};
        }
        if (word == "pref") {
            auto [key, value] = split(rest);
            auto keeping = VaultPrefs(*start->vault()).setValue(VaultPrefs::kPrefix + key, PrefValue(value));
            const bool kept = co_await std::move(keeping);
            auto writing = keyStoreWrite(key + ".secret", value);
            co_await std::move(writing);
            co_return Json{{"ok", kept}};
        }
        if (word == "prefget") {
            const auto value = preferencesStore()->read(rest);
            co_return Json{{"ok", value.has_value()}, {"value", value.value_or("")}};
        }
        if (word == "dbkeys") {
            // Test plumbing only: the keys go to the test over its pipe and
            // nowhere else, so that it can check the files need them.
            Json list = Json::array();
            for (const VeskContainer* c : VeskContainer::all()) {
                const std::string path = c->dbPathIn(docs);
                if (!c->keyName() || !files().exists(path)) continue;
                auto reading = keyStoreRead(*c->keyName());
                const auto key = co_await std::move(reading);
                if (key) list.push_back(Json{{"path", path}, {"key", *key}});
            }
            co_return Json{{"ok", true}, {"databases", list}};
        }
        if (word == "autostart") {
            DesktopRun* run = start->run();
            if (!run) co_return failed("no run");
            const StartAnswer answer = run->setStart(rest == "on");
            static const char* const answers[] = {"on", "off", "heldOff", "refused"};
            co_return Json{{"ok", true}, {"answer", answers[static_cast<int>(answer)]},
                           {"entry", XdgStart::here().entryPath()}};
        }
        if (word == "wipe") {
            runDetached(wipeVesk({}), [](std::exception_ptr) {});
            co_return Json{{"ok", true}};
        }
        co_return Json();
    }

    QCoro::Task<ChatState*> chatOf(AppState& s, const std::string& peer) {
        auto found = chats_.find(peer);
        if (found == chats_.end()) {
            // As the chat door opens a chat: with the contact row's addresses.
            ChatOpen open;
            open.peerId = peer;
            open.avatarId = peer;
            auto listing = currentSession()->contacts();
            for (const RowMap& row : co_await std::move(listing)) {
                if (rowTextOr(row, "vesk_id") != peer) continue;
                open.onion = rowTextOr(row, "onion");
                open.xpub = rowTextOr(row, "xpub");
            }
            auto chat = std::make_unique<ChatState>(open, chatHooksFor(s));
            co_await chat->start();
            found = chats_.emplace(peer, std::move(chat)).first;
        }
        co_await found->second->loadMessages();
        co_return found->second.get();
    }
    QCoro::Task<MsgRef> rowOf(AppState& s, const std::string& peer, const std::string& uid) {
        ChatState* chat = co_await chatOf(s, peer);
        co_return chat->byUid(uid);
    }

    QCoro::Task<Json> run(std::string line) {
        auto [word, rest] = split(line);
        if (word == "quit") {
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            co_return Json{{"ok", true}};
        }
        if (word == "screen") co_return screen();
        if (word == "key" || word == "type") co_return press(word == "key", rest);
        if (word == "shot") {
            QWidget* window = DesktopStart::current() ? DesktopStart::current()->window() : nullptr;
            if (!window) co_return failed("no window");
            co_return Json{{"ok", window->grab().save(QString::fromStdString(rest), "PNG")}};
        }
        AppState* s = readyState();
        if (!s) co_return failed("not ready");
        if (Json done = co_await atRest(*s, word, rest); !done.is_null()) co_return done;
        if (word == "invite") {
            auto link = co_await s->contacts().ownInvites().myV4Invite();
            if (!link) co_return failed("no invite yet");
            co_return Json{{"ok", true}, {"link", *link}};
        }
        if (word == "paste") {
            const LinkAnswer got = co_await s->contactJoins().addFromLink(rest);
            co_return Json{{"ok", true}, {"added", got.added}, {"message", got.message}};
        }
        if (word == "contacts") {
            Json list = Json::array();
            // Accepted contacts and open requests, as the home screen lists them.
            auto listing = currentSession()->contacts();
            RowList rows = co_await std::move(listing);
            auto asking = currentSession()->requestsInbox();
            for (RowMap& row : co_await std::move(asking)) rows.push_back(std::move(row));
            for (const RowMap& row : rows) {
                const std::string id = rowTextOr(row, "vesk_id");
                const bool session = co_await SignalSession::global().hasSession(id);
                list.push_back(Json{{"id", id},
                                    {"accepted", rowInt(row, "accepted") == 1},
                                    {"session", session},
                                    {"onion", !rowTextOr(row, "onion").empty()},
                                    {"fc", s->outbox().ports().firstContactOf(id).has_value()}});
            }
            co_return Json{{"ok", true}, {"contacts", list}};
        }
        if (word == "engine")
            co_return Json{{"ok", true},
                           {"transport", s->engine().transportState()},
                           {"tor_ready", s->transport().torReady()},
                           {"link_up", s->transport().linkUp()}};
        if (word == "mode") {
            co_await s->transport().setSendMode(rest);
            co_return Json{{"ok", s->transport().sendMode() == rest}};
        }
        if (word == "torstop") {
            s->torStopped = true;
            const std::string stopped = co_await s->engine().torCtlOnIsolate("VeskTorStop");
            s->notifyListeners();
            co_return Json{{"ok", stopped.rfind("error", 0) != 0}, {"answer", stopped}};
        }
        if (word == "accept") {
            co_await s->contactJoins().acceptRequest(rest);
            co_return Json{{"ok", true}};
        }
        auto [peer, tail] = split(rest);
        if (peer.empty()) co_return failed("no chat named");
        if (word == "send") {
            ChatState* chat = co_await chatOf(*s, peer);
            co_await chat->sendBody(tail, false);
            co_await chat->loadMessages();
            std::string uid;
            for (const MsgRef& row : chat->rows())
                if (row->out() && row->plaintext == tail && row->msgUid) uid = *row->msgUid;
            if (uid.empty()) co_return failed("not stored");
            co_return Json{{"ok", true}, {"uid", uid}};
        }
        if (word == "messages") {
            ChatState* chat = co_await chatOf(*s, peer);
            Json list = Json::array();
            std::vector<MsgRef> rows = chat->rows();
            std::sort(rows.begin(), rows.end(), [](const MsgRef& x, const MsgRef& y) {
                return comparePoints({x->time, x->rowid}, {y->time, y->rowid}) < 0;
            });
            for (const MsgRef& row : rows) {
                const ChatMsg& m = *row;
                if (m.welcome) continue;
                Json reactions = Json::object();
                for (const auto& [who, emoji] : m.reactions) reactions[who.empty() ? "me" : "them"] = emoji;
                list.push_back(Json{{"uid", m.msgUid.value_or("")},
                                    {"dir", m.direction},
                                    {"text", m.plaintext},
                                    {"delivered", m.delivered},
                                    {"sending", m.sending},
                                    {"failed", m.failed},
                                    {"parked", m.parked},
                                    {"edited", m.edited},
                                    {"pinned", m.pinned},
                                    {"reactions", reactions}});
            }
            co_return Json{{"ok", true}, {"messages", list}};
        }
        auto [uid, text] = split(tail);
        MsgRef row = co_await rowOf(*s, peer, uid);
        if (!row) co_return failed("no such message");
        ChatState* chat = chats_.at(peer).get();
        if (word == "edit") co_await chat->editRow(row, text);
        else if (word == "react") co_await chat->react(row, text);
        else if (word == "takeback") co_await chat->takeBack(row);
        else if (word == "pin") co_await s->outbox().frames().pinInChat(peer, uid, true);
        else co_return failed("unknown command");
        co_return Json{{"ok", true}};
    }

    QTimer lockTimer_, readyTimer_;
    std::unique_ptr<QSocketNotifier> input_;
    std::string pending_;
    std::vector<std::string> queue_;
    bool running_ = false;
    std::map<std::string, std::unique_ptr<ChatState>> chats_;
};

Driver& driver() {
    static Driver d;
    return d;
}

}  // namespace
}  // namespace zenfa::e2e

int main(int argc, char** argv) {
    using namespace zenfa;
    e2e::Options& o = e2e::options();
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--data") o.dataDir = argv[++i];
        else if (flag == "--relay") o.relay = argv[++i];
        else if (flag == "--mode") o.mode = argv[++i];
    }
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--keys") o.keys = true;
        else if (flag == "--onboard") o.onboard = true;
    }
    if (o.dataDir.empty() || o.relay.empty()) {
        std::cerr << "usage: e2e_instance --data <folder> --relay <ws url> [--mode private|balanced] [--keys] [--onboard]\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    rootScreens().lockLayer = [](QWidget* child, QWidget* parent) -> QWidget* {
        return new LockGate(child, LockGate::Parts::of(lockState()), parent);
    };
    rootScreens().home = [](QWidget* parent) -> QWidget* { return new home::HomeScreen(AppState::global(), parent); };
    rootScreens().onboarding = [](QWidget* parent) { return makeOnboarding(parent); };
    DesktopStartHooks hooks;
    hooks.dataDir = o.dataDir;
    // The driver starts once the application object exists; on a folder that
    // is refused it answers from the stop screen.
    hooks.appMade = [] { e2e::driver().start(); };
    // No account seal here: the vault is kept under the passphrase.
    hooks.seal = [] { return std::unique_ptr<SystemSeal>(); };
    hooks.main = []() -> QCoro::Task<void> {
        DesktopStart* start = DesktopStart::current();
        // In "balanced" the frames go straight to the loopback relay, in
        // "private" through tor; the first run skips the welcome pages.
        keyStore().write("send_mode", e2e::options().mode);
        keyStore().write("bridge_mode", "direct");
        if (!e2e::options().onboard) keyStore().write("onboarding_done", "true");
        RootStart root;
        root.app.folders = computerFolders(start->dataDir());
        root.showWindow = false;
        root.wire = [start](AppState& state) {
            wireRunningApp(state, desktopServices(start->toasts()));
            useChatPages(state);
            const std::string relay = e2e::options().relay;
            state.transport().relayList = [relay](const std::string&) { return relay; };
        };
        VeskApp* app = co_await bootApp(std::move(root));
        start->runRoot(app);
    };
    return desktopMain(argc, argv, std::move(hooks));
}
