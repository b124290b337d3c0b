// The view's operations on groups, rooms, polls and chat settings. New groups
// and rooms, and the wallpaper defaults, belong to the live database.
#include "app/session/session.h"

namespace zenfa {

QCoro::Task<> Session::createGroup(std::string groupId, std::string name, std::vector<std::string> members,
                                   std::string adminId) const {
    const std::optional<std::string> admin = std::move(adminId);
    auto creating = live_->createGroup(groupId, name, members, admin, true);
    co_await std::move(creating);
}
QCoro::Task<> Session::createRoom(NewRoom room) const { return live_->createRoom(std::move(room)); }
QCoro::Task<std::optional<RowMap>> Session::getGroup(const std::string& group) const {
    return ofGroup(group).getGroup(group);
}
QCoro::Task<bool> Session::groupExists(const std::string& group) const { return ofGroup(group).groupExists(group); }
QCoro::Task<std::vector<std::string>> Session::getGroupMembers(const std::string& group) const {
    return ofGroup(group).getGroupMembers(group);
}
QCoro::Task<std::optional<std::string>> Session::groupAdminId(const std::string& group) const {
    return ofGroup(group).groupAdminId(group);
}
QCoro::Task<> Session::renameGroup(const std::string& group, const std::string& name) const {
    return ofGroup(group).renameGroup(group, name);
}
QCoro::Task<> Session::deleteGroup(const std::string& group) const { return ofGroup(group).deleteGroup(group); }
QCoro::Task<std::map<std::string, FileReach>> Session::groupFileReach(const std::string& group) const {
    return ofGroup(group).groupFileReach(group);
}
QCoro::Task<> Session::markRoomSeen(const std::string& group) const { return ofGroup(group).markRoomSeen(group); }
QCoro::Task<bool> Session::restartRoomJoining(const std::string& group, std::int64_t now) const {
    return ofGroup(group).restartRoomJoining(group, now);
}
QCoro::Task<> Session::setRoomFc(const std::string& group, const std::string& firstContact) const {
    return ofGroup(group).setRoomFc(group, firstContact);
}
QCoro::Task<bool> Session::resetRoomDoor(const std::string& group, DoorMove move) const {
    return ofGroup(group).resetRoomDoor(group, std::move(move));
}

// ---- Polls: by the poll message's uid ----

QCoro::Task<bool> Session::putPollVote(std::string pollUid, std::string voter, std::optional<std::string> groupId,
                                       std::vector<std::int64_t> choices, std::int64_t seq) const {
    return byUid(
        pollUid,
        [pollUid, voter, groupId, choices, seq](VeskDb& db) {
            return db.putPollVote(pollUid, voter, groupId, choices, seq);
        },
        groupId);
}
QCoro::Task<std::optional<std::int64_t>> Session::pollVoteSeq(std::string pollUid, std::string voter) const {
    return byUid(pollUid, [pollUid, voter](VeskDb& db) { return db.pollVoteSeq(pollUid, voter); });
}
QCoro::Task<> Session::closePollRow(std::string pollUid, wire::PollSpec spec,
                                    std::map<std::string, std::vector<std::int64_t>> finalVotes,
                                    std::optional<std::string> groupId) const {
    return byUid(
        pollUid,
        [pollUid, spec, finalVotes, groupId](VeskDb& db) { return db.closePollRow(pollUid, spec, finalVotes, groupId); },
        groupId);
}

// ---- Chat settings ----

QCoro::Task<std::optional<std::int64_t>> Session::chatBurnOf(const std::string& chat, bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).chatBurnOf(chat, group);
}
QCoro::Task<> Session::setChatBurn(const std::string& chat, std::int64_t seconds, bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).setChatBurn(chat, seconds, group);
}
QCoro::Task<std::optional<bool>> Session::voiceDisguiseOf(const std::string& chat, bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).voiceDisguiseOf(chat, group);
}
QCoro::Task<> Session::setVoiceDisguise(const std::string& chat, bool on, bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).setVoiceDisguise(chat, on, group);
}
QCoro::Task<std::optional<std::string>> Session::getAtmosphere(const std::string& peer) const {
    return ofPeer(peer).getAtmosphere(peer);
}
QCoro::Task<std::optional<std::string>> Session::getGroupAtmosphere(const std::string& group) const {
    return ofGroup(group).getGroupAtmosphere(group);
}
QCoro::Task<> Session::setChatAtmosphere(const std::string& chat, std::optional<std::string> atmosphere,
                                         bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).setChatAtmosphere(chat, std::move(atmosphere), group);
}
QCoro::Task<std::optional<Bytes>> Session::chatPhotoOf(std::string chat, bool group) const {
    VeskDb& db = group ? ofGroup(chat) : ofPeer(chat);
    const std::string key = wallKey(chat, group);
    auto reading = db.wallpaperRow(key);
    auto row = co_await std::move(reading);
    if (!row) co_return std::nullopt;
    co_return row->second;
}
QCoro::Task<bool> Session::setChatPhoto(const std::string& chat, Bytes photo, bool group) const {
    return (group ? ofGroup(chat) : ofPeer(chat)).setChatPhoto(chat, std::move(photo), group);
}

QCoro::Task<std::optional<std::pair<std::string, std::optional<Bytes>>>> Session::defaultWallpaper() const {
    const std::string everyChat;
    auto reading = live_->wallpaperRow(everyChat);
    co_return co_await std::move(reading);
}
QCoro::Task<> Session::setDefaultWallpaper(const std::string& atmosphere, std::optional<Bytes> photo) const {
    return live_->setDefaultWallpaper(atmosphere, std::move(photo));
}
QCoro::Task<std::optional<double>> Session::wallDim() const { return live_->wallDim(); }
QCoro::Task<> Session::setWallDim(double value) const { return live_->setWallDim(value); }

}  // namespace zenfa
