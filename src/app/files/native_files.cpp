#include "app/files/native_files.h"

#include <sodium.h>

#include <QDir>

#include "app/lock/shredding.h"
#include "core/fs/file_system.h"
#include "core/runtime/worker.h"

namespace zenfa {

std::function<std::string()>& nativeCopyFolder() {
    static std::function<std::string()> folder = [] { return QDir::tempPath().toStdString() + "/zenfa_native"; };
    return folder;
}

QCoro::Task<std::string> withNativeFiles(std::vector<std::string> paths,
                                         std::function<QCoro::Task<std::string>(std::vector<std::string>)> call) {
    Files fs = files();
    if (dynamic_cast<PlainFileSystem*>(&fs.get())) {
        auto calling = call(std::move(paths));
        co_return co_await std::move(calling);
    }
    const std::string folder = nativeCopyFolder()();
    std::vector<std::string> plain, copies;
    std::exception_ptr failure;
    std::string answer;
    try {
        for (const auto& path : paths) {
            std::uint8_t bytes[16];
            randombytes_buf(bytes, sizeof bytes);
            const std::string copy = joinPath(folder, toHex(std::span<const std::uint8_t>(bytes, sizeof bytes)));
            auto copying = runOnWorker([fs, path, folder, copy]() mutable {
                if (!fs.exists(path)) return false;
                PlainFileSystem disk;
                disk.makeFolders(folder);
                const Bytes content = fs.read(path);
                disk.write(copy, content);
                return true;
            });
            if (co_await std::move(copying)) {
                copies.push_back(copy);
                plain.push_back(copy);
            } else {
                plain.push_back(path);
            }
        }
        auto calling = call(plain);
        answer = co_await std::move(calling);
    } catch (...) {
        failure = std::current_exception();
    }
    for (const auto& copy : copies) {
        auto wiping = runOnWorker([copy] {
            Files plainFs(std::make_shared<PlainFileSystem>());
            shredFileWith(plainFs, copy);
            return true;
        });
        try {
            co_await std::move(wiping);
        } catch (...) {
        }
    }
    if (failure) std::rethrow_exception(failure);
    co_return answer;
}

}  // namespace zenfa
