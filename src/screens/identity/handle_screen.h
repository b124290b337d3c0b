// The public handle page: claim a handle (with an optional line about you),
// then copy its profile link, list it in search or delete it; a handle the
// registry holds under another key can only be forgotten here. The handle
// field's availability line and the slow line are shared with the first run.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoroTask>
#include <QWidget>

#include "app/contacts/handle_claimer.h"
#include "screens/identity/page_frame.h"

namespace zenfa {

namespace kit {
class HandleField;
class KitText;
class VeskPrimaryButton;
}  // namespace kit

// The line under the handle field for the claimer's state word.
class HandleAvailability : public QWidget {
public:
    HandleAvailability(std::function<void()> useSuggestion, std::function<void()> bridges, QWidget* parent = nullptr);
    void show(const std::string& word, bool slow, const std::optional<std::string>& suggestion);
    QString lineText() const;
    bool offersSuggestion() const;
    bool offersBridges() const;

private:
    std::function<void()> useSuggestion_, bridges_;
    kit::KitText* line_;
    QWidget* suggestion_;
    QWidget* bridgesLink_;
};

// "Still reaching the registry." while a claim or release has not answered for 10 s.
class HandleSlowLine : public QWidget {
public:
    explicit HandleSlowLine(QWidget* parent = nullptr);
};

class HandleScreen : public IdentityPage {
public:
    struct Ops {
        std::function<std::optional<std::string>()> myHandle;
        std::function<bool()> foreign;  // the registry holds the handle under another key
        std::function<bool()> listed;
        std::function<std::string()> listedName;
        std::function<QCoro::Task<void>()> checkHandle;
        std::function<QCoro::Task<std::string>(std::string handle)> release;
        std::function<QCoro::Task<std::string>(bool listed, std::string name)> setListing;
        std::function<QCoro::Task<void>()> forget;
        std::function<HandleClaimer::Ops()> claimerOps;
        std::function<bool()> decoyView;
        std::function<void()> openBridges;
        // The confirmation of a delete and the name in search; by default the kit's sheets.
        std::function<QCoro::Task<bool>(QString title, QString line, QString yes)> confirm;
        std::function<QCoro::Task<std::optional<QString>>(QString initial)> askName;
        std::string webHost;  // the registry's web address for the profile link
    };
    enum class Mode { claim, foreign, claimed };

    HandleScreen(Ops ops, std::function<void()> close, QWidget* parent = nullptr);
    ~HandleScreen() override;

    Mode mode() const;
    const std::optional<std::string>& shownHandle() const { return shown_; }
    HandleClaimer* claimer() const { return claimer_; }
    QString profileLink() const;

    QCoro::Task<void> claim();
    QCoro::Task<void> release();
    QCoro::Task<void> forget();
    QCoro::Task<void> setListed(bool listed);
    void copyLink();

private:
    void rebuild();
    void redraw();

    Ops ops_;
    std::optional<std::string> shown_;
    std::string typed_;
    QString bio_;
    bool releasing_ = false, listingBusy_ = false;
    int copies_ = 0;
    HandleClaimer* claimer_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    kit::HandleField* field_ = nullptr;
    kit::HandleField* bioField_ = nullptr;
    HandleAvailability* availability_ = nullptr;
    kit::VeskPrimaryButton* claimButton_ = nullptr;
    QWidget* slow_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zenfa
