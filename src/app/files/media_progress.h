// The progress of files on the move that the chat pages show: per chat key
// (container id, "|", the group or the sender) the incoming file being
// fetched, with its message uid, slices held of the total and its size; per
// message uid the share of an outgoing file that went (never past what the
// sender reported) and whether it is still being prepared. Values only: the
// bubbles read them on every change of the application state, and the
// revision grows with every change so a view can tell that something moved.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace zenfa {

struct IncomingMedia {
    std::string uid;
    std::int64_t done = 0;   // slices held
    std::int64_t total = 0;  // slices in all
    std::int64_t bytes = 0;  // the file's size
    std::int64_t movedAt = 0;  // steady ms of the last growth (or of the start)
    // done ÷ total, 0 while the total is unknown.
    double share() const { return total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0; }
    bool operator==(const IncomingMedia&) const = default;
};

class MediaProgress {
public:
    // Called after every change (the application state's notifier).
    std::function<void()> changed = [] {};

    void incomingUpdate(const std::string& chatKey, std::int64_t done, std::int64_t total, const std::string& uid,
                        std::int64_t bytes);
    // Ends the incoming progress of a chat key.
    void incomingDone(const std::string& chatKey);
    void preparingSet(const std::string& uid, bool preparing);
    void outgoingUpdate(const std::string& uid, double share);
    // Forgets an outgoing file's share and its preparing mark.
    void outgoingDone(const std::string& uid);

    const std::map<std::string, IncomingMedia>& incoming() const { return incoming_; }
    std::optional<IncomingMedia> incomingOf(const std::string& chatKey) const;
    // The incoming entry of a message, whichever chat key it shows under.
    std::optional<IncomingMedia> incomingForUid(const std::string& uid) const;
    // Chat key to share, as the restart guard reads it.
    std::map<std::string, double> incomingShares() const;
    // Chat keys whose file has not grown for `quietMs` or more.
    std::set<std::string> stalled(std::int64_t nowSteadyMs, std::int64_t quietMs) const;
    std::optional<double> outgoingOf(const std::string& uid) const;
    bool preparing(const std::string& uid) const { return preparing_.contains(uid); }
    std::int64_t revision() const { return revision_; }

private:
    void bump();
    std::map<std::string, IncomingMedia> incoming_;
    std::map<std::string, double> outgoing_;
    std::set<std::string> preparing_;
    std::int64_t revision_ = 0;
};

}  // namespace zenfa
