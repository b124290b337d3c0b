// A chat line of the home lists with made-up, recognisable fields.
#pragma once

#include <cstdint>
#include <string>

#include "app/session/chat_lines.h"

namespace zenfa {

inline ContactPreview previewOf(const std::string& id, std::int64_t at) {
    ContactPreview c;
    c.id = id;
    c.faceKey = id;
    c.nickname = "Name " + id;
    c.lastLine = "line of " + id;
    c.lastAt = at;
    return c;
}

}  // namespace zenfa
