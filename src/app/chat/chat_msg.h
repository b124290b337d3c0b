// One row of a one-to-one thread as an open conversation holds it: the
// values of its `messages` row that the page draws and acts on, and the
// flags that live only while the page is open (send state, retries, fading,
// fresh arrival).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/rows/row_value.h"

namespace zenfa {

// A point of the thread: written time in whole ms, then rowid. A rowid below
// 1 (a row not stored yet) sorts after every stored row of the same ms.
struct ThreadPoint {
    std::int64_t at = 0;
    std::int64_t rowid = 0;
    bool operator==(const ThreadPoint&) const = default;
};
// Negative when `a` sorts first, 0 when equal.
int comparePoints(const ThreadPoint& a, const ThreadPoint& b);

struct ChatMsg {
    std::string direction;  // "out" for own rows, "in" otherwise
    std::string plaintext;
    std::int64_t time = 0;  // written time, ms
    std::optional<std::int64_t> sentAt;
    std::optional<std::int64_t> burnAt;
    std::optional<std::int64_t> burnSecs;
    bool burnUnseen = false;
    std::optional<std::string> msgUid;
    std::optional<std::string> replyTo;
    bool secure = false;
    bool sending = false;
    bool failed = false;
    int tries = 0;
    bool givenUp = false;
    bool parked = false;
    bool heldBack = false;
    bool delivered = false;
    bool edited = false;
    bool pinned = false;
    bool burnt = false;
    bool leaving = false;
    std::optional<std::string> mediaPath;
    std::optional<std::string> filePath;
    std::optional<std::string> fileName;
    bool voiceDisguised = false;
    bool saved = false;
    std::map<std::string, std::string> reactions;  // reactor to emoji; "" is the user's own
    bool fresh = false;
    std::int64_t rowid = 0;
    std::optional<std::map<std::string, std::string>> preview;
    std::optional<std::string> sticker;
    bool welcome = false;
    bool viaDev = false;
    bool spoiler = false;
    // Raised on every change the page makes to the row, so that drawn sizes
    // kept for it are measured again.
    std::uint64_t look = 0;

    bool out() const { return direction == "out"; }
    std::int64_t came() const { return sentAt.value_or(time); }
    ThreadPoint point() const { return {time, rowid}; }
    // An incoming burn row whose clock waits for it to be read.
    bool burnWaits() const { return !out() && !burnAt && burnSecs.has_value(); }
    // Reading the row still has to start its clock, or clear the mark of a
    // clock that started unseen.
    bool burnUnread() const { return burnWaits() || (burnUnseen && burnAt); }
};

using MsgRef = std::shared_ptr<ChatMsg>;

// The short text of a time left to burn: "0s" under a second, seconds alone
// under a minute, minutes and two-digit seconds under an hour, else hours and
// two-digit minutes.
std::string burnLeft(std::int64_t ms);
// Under a burn row: the countdown to its moment, else (while its clock waits)
// the whole period, else none.
std::optional<std::string> burnLabel(const ChatMsg& msg, std::int64_t nowMs);

// The row of a `messages` row read with its "rowid".
ChatMsg msgOfRow(const RowMap& row);
// The list key: "welcome", else the msg uid, else "r" and the rowid.
std::string rowKey(const ChatMsg& msg);
// Sorts by thread order and keeps the first row of each msg uid.
void normaliseRows(std::vector<MsgRef>& rows);

}  // namespace zenfa
