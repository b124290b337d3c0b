// Starting the program when the user signs in: an XDG autostart entry
// "zenfa.desktop" in the user's autostart folder whose command starts this
// executable with its window hidden. The entry is the only record of the
// setting; the user's desktop may switch it off without removing it.
#pragma once

#include <optional>
#include <string>

namespace zenfa {

enum class StartAnswer { on, off, heldOff, refused };

class XdgStart {
public:
    // `folder` is the autostart folder; `executable` the program's full path.
    XdgStart(std::string folder, std::string executable);

    // The running program in the user's autostart folder
    // (XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
    static XdgStart here();

    // The Exec value: the quoted executable and "--hidden".
    std::string command() const;
    std::string entryPath() const { return folder_ + "/zenfa.desktop"; }
    // The whole entry as it is written.
    std::string entryText() const;

    StartAnswer read() const;
    StartAnswer set(bool on);
    // Rewrites an entry whose command names another executable; a missing entry stays missing.
    void mend();

private:
    // Whether the path can stand inside a quoted Exec argument as it is.
    bool quotable() const;
    std::optional<std::string> readExec() const;
    bool writeEntry() const;

    std::string folder_, executable_;
};

// Removes the entry of the running program; nothing when there is none.
void startOffHere();

}  // namespace zenfa
