// Frames that a session opened but that could not be filed yet, kept by the
// seen hash of their cipher so that the next delivery files them without a
// second opening (the session has moved on and could not open them again).
// Bounded by characters of plain text: the oldest items go first, but a
// single item larger than the limit stays.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <string>

namespace zenfa {

struct OpenedFrame {
    std::string id;       // the peer whose session opened it
    bool parked = false;  // opened by a session no chat owns any more
    std::string plain;    // the opened envelope text
};

class OpenedStore {
public:
    static constexpr std::size_t kLimit = 8'388'608;
    explicit OpenedStore(std::size_t limit = kLimit) : limit_(limit) {}

    void put(const std::string& hash, OpenedFrame item);
    std::optional<OpenedFrame> get(const std::string& hash) const;
    void remove(const std::string& hash);
    void clear();
    std::size_t size() const { return items_.size(); }
    std::size_t chars() const { return chars_; }

private:
    struct Entry {
        std::string hash;
        OpenedFrame item;
    };
    std::size_t limit_;
    std::size_t chars_ = 0;
    std::list<Entry> items_;  // oldest first
    std::map<std::string, std::list<Entry>::iterator> byHash_;
};

}  // namespace zenfa
