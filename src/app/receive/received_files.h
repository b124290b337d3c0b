// Received pictures and files on disk: each lands in its container's media
// folder under a fresh random leaf, so nothing the sender names ever picks
// the folder or the file's name. Of the sender's file name only a short type
// ending is kept, and never one that would make the file run as a program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QCoroTask>

#include "core/util/encoding.h"

namespace zenfa {

// "in_" and 32 lower-case hex digits from the secure random source.
std::string freshLeaf();
// The dot and the lower-cased 1 to 8 ASCII letters or digits that end `name`;
// "" when there are none or when the ending is one that runs as a program.
std::string typeLeaf(std::string_view name);
bool runsAsProgram(std::string_view ending);

std::string receivedImagePath(const std::string& mediaDir);
std::string receivedFilePath(std::string_view name, const std::string& mediaDir);

// Writes the bytes to a fresh path; answers the path. Failures pass on.
QCoro::Task<std::string> saveMediaBytes(Bytes bytes, std::string mediaDir);
QCoro::Task<std::string> saveFileBytes(Bytes bytes, std::string name, std::string mediaDir);

// Joins slices 0 to count-1 (Base64 each, asked of `slice`) into `path`. A
// missing slice fails with "slice <i> missing"; on any failure the partly
// written file is shredded and the failure passes on.
using SliceSource = std::function<QCoro::Task<std::optional<std::string>>(std::int64_t)>;
QCoro::Task<std::string> saveSlices(std::string path, std::int64_t count, SliceSource slice);

// Hands a copy of bytes to the platform to keep among the user's pictures
// ("vesk/platform" "saveToPictures" with "bytes", "name" and "mime"; on the
// computer a save dialog answers). True only when the platform answered true;
// every failure is noted and answers false.
bool exportToPictures(const Bytes& bytes, const std::string& name, const std::string& mime);

}  // namespace zenfa
