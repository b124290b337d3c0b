// Saving a file out of the program on the computer: the system's save
// dialog, then a copy of the plain contents (a sealed file is read through
// the sealed file system) into "<target>.part", which takes the target's
// name only when complete. The one way sealed contents leave the sealed
// areas. One save runs at a time; its progress can be asked for and a
// running copy cancelled before its next block.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QCoroTask>

#include "core/util/encoding.h"
#include "core/util/json.h"

namespace zenfa {

class DesktopSave {
public:
    static constexpr std::size_t kBlock = 1'048'576;
    // The save dialog: the chosen path for a suggested file name, none when
    // the user cancels; it may throw when the dialog fails.
    using Dialog = std::function<QCoro::Task<std::optional<std::string>>(std::string suggested)>;
    // Writes the given ".part" path; true when it wrote the file.
    using Writer = std::function<QCoro::Task<bool>(std::string partPath)>;

    DesktopSave();

    // {"state": "saved", "where": folder name} or "cancelled", "failed", "full".
    QCoro::Task<Json> save(std::string source, std::string name);
    // "saved", "kept" (cancelled) or "failed" (a full disk too).
    QCoro::Task<std::string> saveAs(std::string source, std::string name);
    QCoro::Task<std::optional<std::string>> pickTo(std::string name);
    // "saved", "failed" or "full".
    QCoro::Task<std::string> writeTo(std::string target, Writer writer);
    // "kept" when no path was chosen, else as writeTo ("full" reads "failed").
    QCoro::Task<std::string> saveWith(std::string name, Writer writer);
    QCoro::Task<std::string> saveBytes(Bytes bytes, std::string name);
    bool cancel();
    // {"stage": "idle" | "picking" | "copying" | "checking", "copied": bytes}.
    Json state() const;

    void setDialog(Dialog dialog) { dialog_ = std::move(dialog); }
    const std::string& stage() const { return stage_; }

private:
    QCoro::Task<std::optional<std::string>> ask(std::string name);

    std::string stage_ = "idle";
    std::int64_t copied_ = 0;
    bool cancelled_ = false;
    Dialog dialog_;
};

// The program's one saver, made on first use.
DesktopSave& deskSaver();

// The last part of a path ("a/b/c.txt" gives "c.txt").
std::string lastPathPart(const std::string& name);

}  // namespace zenfa
