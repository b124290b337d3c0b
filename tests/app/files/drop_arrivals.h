// Drops arriving from the contact "alice" (who takes drops) through the real
// arrivals step, with helpers to read the fetch rows and filed messages.
#pragma once

#include "files_fixture.h"

#include "app/files/drop_fetch.h"
#include "app/receive/app_state_arrivals.h"
#include "core/wire/envelope.h"

namespace zenfa::test {

inline const std::string kToken(64, '5');

inline wire::DropFrame dropOf(const std::string& id, std::int64_t size, const std::string& sum = std::string(64, 'b'),
                       const std::string& token = kToken) {
    return wire::DropFrame{"f1", id, std::string(64, 'a'), size, 1, sum, token};
}

class DropReceiveTest : public FilesTest {
protected:
    DropReceiveTest() { addContact("alice", "fb"); }

    // An envelope carrying a drop; answers its wire text.
    std::string arrive(const std::string& uid, std::optional<std::string> fileName, const std::string& id,
                       const std::string& text = "see this") {
        wire::WrapOptions options;
        options.msgUid = uid;
        options.fileName = fileName;
        options.drop = dropOf(id, static_cast<std::int64_t>(fetchBytes.size()), dropSum, dropToken);
        const std::string envelope = wire::wrapMessage(text, options);
        runTask(state->receive().arrivals().applyIncomingPayload("alice", wire::unwrapMessage(envelope), envelope));
        return envelope;
    }
    std::optional<DropFetch> row(const std::string& uid) { return runTask(fetchOf(*db, uid)); }
    std::optional<std::map<std::string, std::string>> message(const std::string& uid) {
        auto rows = conn().query("SELECT plaintext, media_path, file_path FROM messages WHERE msg_uid = ?", {uid});
        if (rows.empty()) return std::nullopt;
        std::map<std::string, std::string> out;
        for (const char* c : {"plaintext", "media_path", "file_path"}) {
            const auto& v = rows[0].at(c);
            if (!v.isNull()) out[c] = v.asText();
        }
        return out;
    }
    std::string contentOf(const std::string& path) {
        const Bytes b = files().read(path);
        return std::string(b.begin(), b.end());
    }
    void pass() {
        runTask(drops().fetchDrops());
        spinUntil([&] { return !drops().passRuns(); });
    }
    std::string mediaDir() { return runTask(db->container().mediaDir()); }

    // The digest and token the arrivals announce.
    std::string dropSum = std::string(64, 'b'), dropToken = kToken;
};

}  // namespace zenfa::test
