// The saved messages: every message saved in any chat, newest first, as
// cards that tell who wrote it (and in which group), when, and what it holds.
// A card opens the message in its chat; its bookmark takes the mark away,
// and the list is read again a moment later.
#pragma once

#include <map>
#include <set>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "app/db/rows/row_value.h"

class QScrollArea;
class QVBoxLayout;

namespace zenfa {
class Session;
}

namespace zenfa::home {

// What the page draws, gathered in one load.
struct SavedLoad {
    RowList rows;
    std::map<std::string, std::string> peerNames;   // nickname, else the id
    std::map<std::string, std::string> groupNames;  // read only when a row is from a group
};
QCoro::Task<SavedLoad> loadSaved(std::shared_ptr<const Session> session);

// The line a card shows for a row.
std::string savedPreview(const RowMap& row);
// The tone of a writer: one of four, fixed by the id.
QColor savedAuthorColor(const std::string& peer);

class SavedScreen : public QWidget {
public:
    explicit SavedScreen(QWidget* parent = nullptr);
    QCoro::Task<> load();
    QCoro::Task<> unsave(std::string uid);
    bool loaded() const { return loaded_; }
    const SavedLoad& shown() const { return shown_; }
    bool leaving(const std::string& uid) const { return leaving_.count(uid) > 0; }
    std::string whoOf(const std::string& peer) const;
    bool showsEmpty() const { return loaded_ && shown_.rows.empty(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void redraw();
    QCoro::Task<> open(RowMap row);

    SavedLoad shown_;
    bool loaded_ = false;
    std::set<std::string> leaving_;
    QScrollArea* scroll_;
    QWidget* empty_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenfa::home
