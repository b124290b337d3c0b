// The two sides of adding each other by a code read out loud. The panel
// shows this side's code (made on a tap, kept with its countdown in the
// program-wide PairCodes while the panel is closed), what the other side is
// doing, the match to confirm, and closes with the add step's answer. The
// entry takes the eight digits the other person reads out and owns its run.
// Both show the same match card.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/contacts/pair_codes.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa {

class PairCodes;

namespace kit {
class CodeField;
class FaceSwap;
class PressScale;
class VeskPrimaryButton;
}  // namespace kit

// The words of a status line; `panel` on the side that shows the code. The
// relays' line reads the Tor waiting line when there is one.
std::string pairLineText(PairLine line, bool panel, const std::optional<std::string>& torLine = {});

// What both sides read of the program.
struct PairPorts {
    std::function<PairHooks()> hooks;                         // the open identity's
    std::function<std::optional<std::string>()> torWaitLine;  // unset: none
};

// The card of a match: who was found, "Add" and "Not them".
class PairMatched : public QWidget {
public:
    PairMatched(const std::string& peerId, std::function<void()> onAdd, std::function<void()> onNotThem,
                QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::VeskPrimaryButton* add_;
    bool busy_ = false;
};

class PairCodePanel : public QWidget {
public:
    struct Sources {
        PairCodes* codes = nullptr;
        std::function<std::string()> box;  // the container whose code is shown
        PairPorts ports;
    };
    // The inline form (inside a card) offers the code with a ghost button and
    // leaves out the line that explains it.
    PairCodePanel(Sources sources, bool inlineForm, std::function<void(const std::string&)> onAdded = {},
                  QWidget* parent = nullptr);
    ~PairCodePanel() override;

    PairRun* run() const { return run_; }
    // "idle", "live" or "matched".
    QString faceKey() const { return faceKey_; }
    QString statusText() const;
    QString countdownText() const;
    kit::FaceSwap* faces() const { return faces_; }
    // The idle button: makes a new code unless one is being made, added or shown.
    QCoro::Task<void> make();

private:
    void sync(bool first);
    void ticking();
    void changed();
    void rebuild();
    void follow(PairRun* run);

    Sources sources_;
    bool inline_;
    std::function<void(const std::string&)> onAdded_;
    QPointer<PairRun> run_;
    QMetaObject::Connection runLink_;
    std::int64_t misses_ = 0;
    Timer clock_;
    kit::FaceSwap* faces_;
    QString faceKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PairJoin : public QWidget {
public:
    using MakeRun = std::function<std::unique_ptr<PairRun>()>;
    PairJoin(MakeRun makeRun, PairPorts ports, std::function<void(const std::string&)> onAdded,
             QWidget* parent = nullptr);
    ~PairJoin() override;

    PairRun* run() const { return run_.get(); }
    kit::CodeField* field() const { return field_; }
    QString faceKey() const { return faceKey_; }
    QString statusText() const;
    bool busy() const;
    QCoro::Task<void> join();
    QCoro::Task<void> notThem();

private:
    void changed();
    void rebuild();
    void nudge();

    MakeRun makeRun_;
    PairPorts ports_;
    std::function<void(const std::string&)> onAdded_;
    std::unique_ptr<PairRun> run_;
    PairLine line_ = PairLine::none;
    std::string note_;
    bool warn_ = false;
    kit::FaceSwap* faces_;
    QWidget* entry_ = nullptr;
    kit::CodeField* field_ = nullptr;
    QString faceKey_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
