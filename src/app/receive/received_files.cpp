#include "app/receive/received_files.h"

#include <sodium.h>

#include <array>
#include <memory>
#include <cctype>
#include <regex>
#include <stdexcept>

#include "app/lock/shredding.h"
#include "core/fs/file_system.h"
#include "core/runtime/channels.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"

namespace zenfa {

namespace {

// Endings that a desktop runs, installs or opens as a program or script.
constexpr std::array<std::string_view, 44> kProgramEndings = {
    ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".msi", ".msp", ".cpl", ".vbs", ".vbe",
    ".js",  ".jse", ".wsf", ".wsh", ".ps1", ".psm1", ".hta", ".jar", ".lnk", ".reg", ".url",
    ".sh",  ".bash", ".zsh", ".csh", ".ksh", ".run", ".bin", ".appimage", ".desktop", ".command",
    ".app", ".dmg", ".pkg", ".deb", ".rpm", ".py", ".pl", ".rb", ".elf", ".out", ".dll", ".so"};

void writeAll(const std::string& path, const Bytes& bytes) {
    auto fs = files();
    fs.write(path, bytes);
}

}  // namespace

std::string freshLeaf() {
    std::uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return "in_" + toHex(std::span<const std::uint8_t>(bytes, sizeof bytes));
}

bool runsAsProgram(std::string_view ending) {
    for (auto program : kProgramEndings)
        if (ending == program) return true;
    return false;
}

std::string typeLeaf(std::string_view name) {
    static const std::regex ending("\\.([A-Za-z0-9]{1,8})$");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_search(name.begin(), name.end(), m, ending)) return "";
    std::string out = "." + m[1].str();
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return runsAsProgram(out) ? "" : out;
}

std::string receivedImagePath(const std::string& mediaDir) { return mediaDir + "/" + freshLeaf() + ".jpg"; }

std::string receivedFilePath(std::string_view name, const std::string& mediaDir) {
    return mediaDir + "/" + freshLeaf() + typeLeaf(name);
}

namespace {

// Writes the bytes whole at `path` on a worker and answers the path.
QCoro::Task<std::string> writeFresh(std::string path, Bytes bytes) {
    auto data = std::make_shared<const Bytes>(std::move(bytes));
    auto writing = runOnWorker([path, data] {
        writeAll(path, *data);
        return true;
    });
    co_await std::move(writing);
    co_return path;
}

}  // namespace

QCoro::Task<std::string> saveMediaBytes(Bytes bytes, std::string mediaDir) {
    return writeFresh(receivedImagePath(mediaDir), std::move(bytes));
}

QCoro::Task<std::string> saveFileBytes(Bytes bytes, std::string name, std::string mediaDir) {
    return writeFresh(receivedFilePath(name, mediaDir), std::move(bytes));
}

QCoro::Task<std::string> saveSlices(std::string path, std::int64_t count, SliceSource slice) {
    std::exception_ptr failure;
    try {
        auto starting = runOnWorker([path] {
            writeAll(path, {});
            return true;
        });
        co_await std::move(starting);
        for (std::int64_t i = 0; i < count; ++i) {
            auto text = co_await slice(i);
            if (!text) throw std::runtime_error("slice " + std::to_string(i) + " missing");
            auto bytes = fromBase64(*text);
            if (!bytes) throw std::runtime_error("slice " + std::to_string(i) + " is not Base64");
            auto data = std::make_shared<const Bytes>(std::move(*bytes));
            auto appending = runOnWorker([path, data] {
                files().append(path, *data);
                return true;
            });
            co_await std::move(appending);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await shredFile(path);
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return path;
}

bool exportToPictures(const Bytes& bytes, const std::string& name, const std::string& mime) {
    try {
        Json arguments = Json::object();
        arguments["bytes"] = Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        arguments["name"] = name;
        arguments["mime"] = mime;
        const Json answer = ChannelRegistry::instance().invoke("vesk/platform", "saveToPictures", arguments);
        return answer.is_boolean() && answer.get<bool>();
    } catch (const std::exception& e) {
        trace("pictures: copy not kept (" + exceptionTypeName(e) + ")");
        return false;
    }
}

}  // namespace zenfa
