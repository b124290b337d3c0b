#include "desktop/save/desk_save.h"

#include <cerrno>
#include <filesystem>
#include <memory>

#include <QFileDialog>
#include <QStandardPaths>

#include "core/fs/file_system.h"
#include "core/runtime/trace.h"
#include "core/runtime/worker.h"
#include "core/util/secure_bytes.h"
#include "desktop/sealed/plain_store.h"
#include "desktop/sealed/sealed_io.h"

namespace zenfa {

namespace {

// The copy's own failures, told apart from the file system's.
struct SaveCancelled {};
class ShortCopy : public FileError {
public:
    explicit ShortCopy(const std::string& path) : FileError(path, "short copy") {}
};

// "full" for a disk with no space left, else "failed".
std::string saveFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const FileError& e) {
        if (e.osError() == ENOSPC) return "full";
        trace("save: failed (" + exceptionTypeName(e) + ")");
    } catch (const std::exception& e) {
        trace("save: failed (" + exceptionTypeName(e) + ")");
    } catch (...) {
    }
    return "failed";
}

void dropPart(const std::string& part) {
    try {
        PlainFileSystem().remove(part);
    } catch (...) {
    }
}

std::string saveFolderName(const std::string& path) {
    const auto name = std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()))
                          .parent_path()
                          .filename()
                          .u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

// The plain contents of a source: through the sealed file system when it is
// the one in force, else as stored.
std::unique_ptr<PlainContents> saveSource(const std::string& path) {
    Files fs = files();
    if (auto* sealed = dynamic_cast<SealedFileSystem*>(&fs.get())) return sealed->openContents(path);
    return plainContents(path);
}

// Source and target of a running copy, used by one worker at a time.
struct SaveCopy {
    std::unique_ptr<PlainContents> in;
    std::unique_ptr<PlainStore> out;
    std::int64_t length = 0;
    std::int64_t written = 0;
};

QCoro::Task<std::optional<std::string>> saveDialogOfSystem(std::string suggested) {
    const QString start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/" +
                          QString::fromStdString(suggested);
    const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), start);
    if (chosen.isEmpty()) co_return std::nullopt;
    co_return chosen.toStdString();
}

}  // namespace

std::string lastPathPart(const std::string& name) {
    const auto cut = name.find_last_of("/\\");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

DesktopSave::DesktopSave() : dialog_(saveDialogOfSystem) {}

QCoro::Task<std::optional<std::string>> DesktopSave::ask(std::string name) {
    auto asking = dialog_(lastPathPart(name));
    co_return co_await std::move(asking);
}

QCoro::Task<Json> DesktopSave::save(std::string source, std::string name) {
    if (stage_ != "idle") co_return Json{{"state", "failed"}};
    cancelled_ = false;
    copied_ = 0;
    stage_ = "picking";
    std::optional<std::string> target;
    try {
        auto asking = ask(name);
        target = co_await std::move(asking);
    } catch (const std::exception& e) {
        trace("save: dialog failed (" + exceptionTypeName(e) + ")");
        stage_ = "idle";
        co_return Json{{"state", "failed"}};
    }
    if (!target || cancelled_) {
        stage_ = "idle";
        co_return Json{{"state", "cancelled"}};
    }
    if (*target == source) {
        stage_ = "idle";
        co_return Json{{"state", "failed"}};
    }
    stage_ = "copying";
    const std::string part = *target + ".part";
    std::exception_ptr failed;
    bool stopped = false;
    auto copy = std::make_shared<SaveCopy>();
    try {
        auto opening = runOnWorker([copy, source, part] {
            copy->in = saveSource(source);
            copy->length = copy->in->length();
            PlainFileSystem().remove(part);
            copy->out = std::make_unique<PlainStore>(part, PlainStore::Mode::ReadWrite);
            return true;
        });
        co_await std::move(opening);
        for (;;) {
            if (cancelled_) {
                stopped = true;
                break;
            }
            auto block = runOnWorker([copy] {
                SecureBytes buffer(kBlock);
                const std::size_t got = copy->in->read(buffer.span());
                if (got > 0) {
                    copy->out->writeAt(copy->written, buffer.span().first(got));
                    copy->written += std::int64_t(got);
                }
                return got;
            });
            const std::size_t got = co_await std::move(block);
            if (got == 0) break;
            copied_ += std::int64_t(got);
            co_await sleepFor(Millis(0));
        }
        auto closing = runOnWorker([copy, stopped] {
            if (!stopped) copy->out->flush();
            copy->out->close();
            copy->in.reset();
            return true;
        });
        co_await std::move(closing);
        if (!stopped) {
            stage_ = "checking";
            if (PlainFileSystem().size(part) != std::uint64_t(copy->length)) throw ShortCopy(part);
            PlainFileSystem().rename(part, *target);
            syncFolderOf(*target);
        }
    } catch (...) {
        failed = std::current_exception();
    }
    if (failed || stopped) {
        // The files close with the copy; a worker still running keeps them.
        if (copy.use_count() == 1) {
            if (copy->out && copy->out->isOpen()) copy->out->close();
            copy->in.reset();
        }
        dropPart(part);
        stage_ = "idle";
        co_return Json{{"state", stopped ? std::string("cancelled") : saveFailure(failed)}};
    }
    stage_ = "idle";
    co_return Json{{"state", "saved"}, {"where", saveFolderName(*target)}};
}

QCoro::Task<std::string> DesktopSave::saveAs(std::string source, std::string name) {
    auto saving = save(std::move(source), std::move(name));
    const Json answer = co_await std::move(saving);
    const std::string state = answer.value("state", "failed");
    if (state == "saved") co_return "saved";
    if (state == "cancelled") co_return "kept";
    co_return "failed";
}

QCoro::Task<std::optional<std::string>> DesktopSave::pickTo(std::string name) {
    if (stage_ != "idle") co_return std::nullopt;
    stage_ = "picking";
    std::optional<std::string> chosen;
    try {
        auto asking = ask(std::move(name));
        chosen = co_await std::move(asking);
    } catch (const std::exception& e) {
        trace("save: dialog failed (" + exceptionTypeName(e) + ")");
    }
    stage_ = "idle";
    co_return chosen;
}

QCoro::Task<std::string> DesktopSave::writeTo(std::string target, Writer writer) {
    if (stage_ != "idle") co_return "failed";
    stage_ = "copying";
    const std::string part = target + ".part";
    std::string answer = "failed";
    std::exception_ptr failed;
    try {
        auto writing = writer(part);
        const bool wrote = co_await std::move(writing);
        if (wrote && PlainFileSystem().exists(part)) {
            PlainFileSystem().rename(part, target);
            answer = "saved";
        }
    } catch (...) {
        failed = std::current_exception();
        answer = saveFailure(failed);
    }
    if (answer != "saved") dropPart(part);
    stage_ = "idle";
    co_return answer;
}

QCoro::Task<std::string> DesktopSave::saveWith(std::string name, Writer writer) {
    auto picking = pickTo(std::move(name));
    const std::optional<std::string> target = co_await std::move(picking);
    if (!target) co_return "kept";
    auto writing = writeTo(*target, std::move(writer));
    const std::string answer = co_await std::move(writing);
    co_return answer == "saved" ? "saved" : "failed";
}

QCoro::Task<std::string> DesktopSave::saveBytes(Bytes bytes, std::string name) {
    auto shared = std::make_shared<Bytes>(std::move(bytes));
    auto saving = saveWith(std::move(name), [shared](std::string part) -> QCoro::Task<bool> {
        auto writing = runOnWorker([shared, part] {
            PlainFileSystem().remove(part);
            PlainStore out(part, PlainStore::Mode::ReadWrite);
            try {
                out.writeAt(0, *shared);
                out.flush();
            } catch (...) {
                out.close();
                throw;
            }
            out.close();
            return PlainFileSystem().size(part) == shared->size();
        });
        co_return co_await std::move(writing);
    });
    co_return co_await std::move(saving);
}

bool DesktopSave::cancel() {
    cancelled_ = true;
    return true;
}

Json DesktopSave::state() const { return Json{{"stage", stage_}, {"copied", copied_}}; }

DesktopSave& deskSaver() {
    static DesktopSave* const saver = new DesktopSave();
    return *saver;
}

}  // namespace zenfa
