// Filing a note to self whose file came as a drop from another own device:
// the note is stored only once its file is here and was moved under a fresh
// name of the program's own into the media folder; a file that did not come,
// or could not be moved, leaves the note's text with the not-saved line so
// that the fact a file existed still reaches the user.
#include "app/db/vesk_db.h"
#include "app/files/app_state_files.h"
#include "app/files/drop_disk.h"
#include "core/runtime/clock.h"
#include "core/runtime/trace.h"

namespace zenfa {

namespace {

constexpr const char* kDropNotesChat = "_notes_self_";
constexpr const char* kDropNoteNotSaved = "An attachment could not be saved on this computer";

bool noteBlankLine(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The non-blank lines of the note's text, then the not-saved line.
std::string noteNotSavedText(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (!noteBlankLine(line)) out += line + "\n";
        at = end + 1;
    }
    return out + kDropNoteNotSaved;
}

}  // namespace

QCoro::Task<void> AppStateFiles::fileNoteFetched(VeskDb* db, DropFetch fetch, wire::UnwrappedMessage message) {
    // Notes to self are shared only from the everyday database.
    if (!db || db != ports.everyday()) co_return;
    {
        auto asking = db->messageExists(fetch.msgUid);
        if (co_await std::move(asking)) co_return;
    }
    const std::int64_t now = Clock::current().nowMs();
    const std::int64_t written = message.writtenAt && *message.writtenAt <= now ? *message.writtenAt : now;
    {
        auto asking = ports.noteGone(fetch.msgUid, written);
        if (co_await std::move(asking)) co_return;
    }
    SaveMessage note;
    note.peerId = kDropNotesChat;
    note.direction = "in";
    note.uid = fetch.msgUid;
    note.sentAt = now;
    note.writtenAt = written;
    note.text = message.text;

    auto reading = fetchOf(*db, fetch.msgUid);
    const auto row = co_await std::move(reading);
    bool placed = false;
    std::string target;
    if (row && row->state == kFetchFetched) {
        auto naming = namedPath(message, db);
        target = co_await std::move(naming);
        try {
            auto moving = dropdisk::moveFile(row->path, target);
            co_await std::move(moving);
            placed = true;
        } catch (const std::exception& e) {
            trace("notes: a fetched file not moved (" + exceptionTypeName(e) + ")");
        }
    }
    if (placed) {
        if (message.fileName) {
            note.filePath = target;
            note.fileName = message.fileName;
        } else {
            note.mediaPath = target;
        }
    } else {
        note.text = noteNotSavedText(message.text);
    }
    auto saving = db->saveMessage(note);
    co_await std::move(saving);
    if (placed) ports.blurOf(target);
    ports.chatChanged(kDropNotesChat);
}

}  // namespace zenfa
