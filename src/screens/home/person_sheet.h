// The sheet of one public handle the people search found: its seal, the
// handle, the verified mark, the name, the bio and the key fingerprint, and
// Add, which goes through the same entry as a pasted handle link and shows
// its progress, outcome and failure. And the seal and tick it draws.
#pragma once

#include <functional>

#include <QCoroTask>
#include <QWidget>

#include "app/contacts/add_from_link.h"
#include "app/contacts/handle_registry.h"
#include "widgets/motion/frame_clock.h"

namespace zenfa::kit {
class CardAction;
class KitText;
class VeskSheet;
}  // namespace zenfa::kit

namespace zenfa::home {

// How the people search reaches the registry and adds a found handle. The
// contacts part installs them; unset, a lookup answers "unreachable" and an
// add fails with the generic line.
struct PeopleHooks {
    std::function<QCoro::Task<PeopleFound>(std::string query)> search;
    std::function<QCoro::Task<LinkAnswer>(std::string text)> addHandle;
    // Whether Tor's services are ready for a lookup; unset: ready.
    std::function<bool()> servicesReady;
    // Opens adding a contact by code or link (when handle search needs Tor).
    std::function<void(QWidget* from)> addContact;
};
PeopleHooks& peopleHooks();

// A round seal with a diagonal amber-to-brown gradient and the handle's first letter.
class HandleSeal : public QWidget {
public:
    HandleSeal(QString handle, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(size_), int(size_)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString letter_;
    double size_;
};

// A green round mark with a white tick.
class VerifiedTick : public QWidget {
public:
    explicit VerifiedTick(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(size_), int(size_)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

// The fingerprint as one unbreakable line: every blank a no-break space.
QString unbrokenFingerprint(const std::string& fp);

class PersonSheet : public QWidget {
public:
    PersonSheet(PublicHandle handle, kit::VeskSheet* sheet, QWidget* parent = nullptr);
    ~PersonSheet() override;
    bool adding() const { return adding_; }
    const QString& failure() const { return failure_; }
    QWidget* addButton() const { return add_; }
    double shakeOffset() const;
    void add();

private:
    QCoro::Task<> addNow();
    void redraw();
    PublicHandle h_;
    kit::VeskSheet* sheet_;
    bool adding_ = false;
    QString failure_;
    QWidget* add_;
    kit::KitText* failureText_;
    QWidget* bar_;
    motion::Motion shake_{1.0};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Opens the sheet for a found handle.
kit::VeskSheet* showPersonSheet(QWidget* from, const PublicHandle& handle);

}  // namespace zenfa::home
