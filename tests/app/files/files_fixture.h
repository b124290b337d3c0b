// An application state over one real container database in a fresh folder,
// with the test clock, and the drops' engine calls answered by the test:
// the stand-in fetch writes the announced bytes where the job says.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/db/vesk_db.h"
#include "app/files/app_state_files.h"
#include "app/lock/app_folders.h"
#include "app/receive/app_state_receive.h"
#include "app/state/app_state.h"
#include "core/fs/file_system.h"
#include "core/fs/file_work.h"
#include "core/runtime/clock.h"
#include "core/util/json.h"
#include "support/event_loop.h"
#include "support/temp_folder.h"

namespace zenfa::test {

class FilesTest : public ::testing::Test {
protected:
    FilesTest() {
        setAppFolders({folder.path(), folder.path(), folder.path()});
        db = VeskDb::withKey(VeskContainer::everydayVault, folder.path(), std::string(64, 'a'));
        state = std::make_unique<AppState>(nullptr);
        bindDrops(*state);
    }
    ~FilesTest() override {
        spinUntil([] { return shredsUnderWay() == 0; });
        state.reset();
        db->close();
        setAppFolders({});
    }

    // Binds a state's drops to this database and to the stand-in engine.
    void bindDrops(AppState& s) {
        s.receive().hooks.dbs = [this] { return ReceiveDbs{db.get(), nullptr}; };
        s.myId = "me";
        auto& f = s.fileDrops();
        f.ports.torReady = [] { return true; };
        f.ports.servicesReady = [this] { return services; };
        f.ports.online = [this] { return online; };
        f.ports.everydayHeld = [] { return false; };
        f.ports.linkSendsHeld = [] { return false; };
        f.ports.loadChoices = [this]() -> QCoro::Task<std::map<DropKind, std::string>> {
            co_return std::map<DropKind, std::string>(choices);
        };
        f.ports.unmetered = [this] { return unmetered; };
        f.ports.chatChanged = [this](const std::string& chat) { changed.push_back(chat); };
        f.engine.send = [this](std::string job) -> QCoro::Task<std::string> {
            calls.push_back("send " + job);
            if (onSend) onSend();
            co_return std::string(sendAnswer);
        };
        f.engine.takeBack = [this](std::string job) -> QCoro::Task<std::string> {
            calls.push_back("back " + job);
            co_return std::string("ok");
        };
        f.engine.values = [this](std::string job) -> QCoro::Task<std::string> {
            calls.push_back("values " + job);
            co_return std::string(R"({"id":"d9","own":"o9"})");
        };
        f.engine.fetch = [this](std::string job) -> QCoro::Task<std::string> {
            calls.push_back("fetch");
            const Json j = Json::parse(job);
            jobs.push_back(j);
            if (onFetch) {
                auto step = onFetch();
                co_await std::move(step);
            }
            if (fetchAnswer == "ok") {
                const std::string bytes(fetchBytes);
                files().write(j["path"].get<std::string>(),
                              std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size()));
            }
            co_return std::string(fetchAnswer);
        };
        f.engine.got = [this](std::string host, std::string id, std::string token) -> QCoro::Task<std::string> {
            calls.push_back("got " + host + " " + id + " " + token);
            co_return std::string(gotAnswer);
        };
        f.engine.progress = [this](const std::string& key) -> std::optional<FileProgress> {
            const auto at = progress.find(key);
            if (at == progress.end()) return std::nullopt;
            return at->second;
        };
        f.engine.cancel = [this](const std::string& key) { calls.push_back("cancel " + key); };
    }

    AppStateFiles& drops() { return state->fileDrops(); }
    sql::Connection& conn() { return *runTask(db->open()); }
    std::int64_t count(const std::string& table, const std::string& where = "1") {
        return conn().scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where).asInt();
    }
    void addContact(const std::string& id, const std::string& caps) {
        runTask(db->upsertContact(id, "", "", 1));
        conn().execute("UPDATE contacts SET caps = ? WHERE vesk_id = ?", {caps, id});
    }
    std::string writeFile(const std::string& name, std::size_t size) {
        const std::string path = folder.path() + "/" + name;
        files().write(path, Bytes(size, 7));
        return path;
    }
    std::vector<std::string> callsStarting(const std::string& word) const {
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c.rfind(word, 0) == 0) out.push_back(c);
        return out;
    }

    TempFolder folder;
    TestClock clock;
    ScopedClock scoped{clock};
    std::unique_ptr<VeskDb> db;
    std::unique_ptr<AppState> state;

    bool services = true, online = true, unmetered = false;
    std::map<DropKind, std::string> choices{{DropKind::photo, "always"}, {DropKind::video, "wifi"}};
    std::string sendAnswer, fetchAnswer = "ok", gotAnswer = "ok", fetchBytes = "drop bytes";
    std::function<void()> onSend;
    std::function<QCoro::Task<void>()> onFetch;
    std::map<std::string, FileProgress> progress;
    std::vector<std::string> calls, changed;
    std::vector<Json> jobs;
};

}  // namespace zenfa::test
