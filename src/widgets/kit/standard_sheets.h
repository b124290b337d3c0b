// The ready-made sheets: confirm, notice, choice, input, and the two
// three-way questions that answer with a word. Every answer arrives when the
// sheet is gone; a dismissed sheet answers nothing (false for a confirm).
// Texts come from the caller (localised there).
#pragma once

#include <functional>
#include <optional>

#include <QStringList>
#include <QVariant>

#include "widgets/kit/sheet.h"

namespace zenfa::kit {

struct ConfirmSheet {
    QString line, title, yes;
    std::optional<QString> detail, figure;
    QString keep = "Keep";
    bool rose = true;
    LockCloser* shutOnLock = nullptr;
    QStringList steps;
    std::optional<int> titleLines;
};
VeskSheet* showConfirmSheet(QWidget* from, const ConfirmSheet& s, std::function<void(bool)> answer);

struct NoticeSheet {
    QString line, ok, title;
    LockCloser* shutOnLock = nullptr;
    std::optional<int> titleLines;
};
VeskSheet* showNoticeSheet(QWidget* from, const NoticeSheet& s, std::function<void()> done = {});

struct SheetChoice {
    QVariant value;
    QString label;
};
VeskSheet* showChoiceSheet(QWidget* from, const QList<SheetChoice>& choices, const QVariant& current,
                           const QString& title, std::optional<QString> line,
                           std::function<void(std::optional<QVariant>)> answer);

struct InputSheet {
    QString title;
    std::optional<QString> hint, line;
    QString initial;
    int maxLength = 60;
    bool mono = false, multiline = false, rose = false;
    QString save = "Save";
    QString cancel = "Cancel";
};
VeskSheet* showInputSheet(QWidget* from, const InputSheet& s, std::function<void(std::optional<QString>)> answer);

struct ChangeOrRemoveSheet {
    QString change, line, remove, title;
    std::optional<QString> more;
};
VeskSheet* showChangeOrRemoveSheet(QWidget* from, const ChangeOrRemoveSheet& s,
                                   std::function<void(std::optional<QString>)> answer);

struct ConfirmOrMoreSheet {
    QString line, more, title, yes;
    std::optional<QString> detail;
    bool rose = true;
    LockCloser* shutOnLock = nullptr;
    QString keep = "Keep";
};
VeskSheet* showConfirmOrMoreSheet(QWidget* from, const ConfirmOrMoreSheet& s,
                                  std::function<void(std::optional<QString>)> answer);

}  // namespace zenfa::kit
