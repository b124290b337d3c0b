#include "desktop/host/autostart.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>

namespace zenfa {

namespace fs = std::filesystem;

namespace {

fs::path startPath(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string entryTrim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

// The value of `key` in the entry's main group.
std::optional<std::string> valueOf(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    bool main = false;
    while (std::getline(in, line)) {
        line = entryTrim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            main = line == "[Desktop Entry]";
            continue;
        }
        if (!main) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (entryTrim(line.substr(0, eq)) == key) return entryTrim(line.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<std::string> entryFile(const std::string& path) {
    std::ifstream in(startPath(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

XdgStart::XdgStart(std::string folder, std::string executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

XdgStart XdgStart::here() {
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) config = std::string(home) + "/.config";
    else config = ".config";
    return XdgStart(config + "/autostart", QCoreApplication::applicationFilePath().toStdString());
}

bool XdgStart::quotable() const {
    if (executable_.empty() || executable_[0] != '/') return false;
    for (const char c : executable_)
        if (c == '"' || c == '`' || c == '$' || c == '\\' || c == '%' || c == '\n' || c == '\r') return false;
    return true;
}

std::string XdgStart::command() const { return "\"" + executable_ + "\" --hidden"; }

std::string XdgStart::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zenfa\n"
           "Exec=" + command() + "\n"
           "Icon=zenfa\n"
           "Terminal=false\n"
           "NoDisplay=true\n";
}

std::optional<std::string> XdgStart::readExec() const {
    const auto text = entryFile(entryPath());
    if (!text) return std::nullopt;
    return valueOf(*text, "Exec").value_or("");
}

bool XdgStart::writeEntry() const {
    std::error_code ec;
    fs::create_directories(startPath(folder_), ec);
    const std::string fresh = entryPath() + ".new";
    {
        std::ofstream out(startPath(fresh), std::ios::binary | std::ios::trunc);
        out << entryText();
        out.flush();
        if (!out) return false;
    }
    fs::rename(startPath(fresh), startPath(entryPath()), ec);
    if (ec) fs::remove(startPath(fresh), ec);
    return !ec;
}

StartAnswer XdgStart::read() const {
    const auto text = entryFile(entryPath());
    if (!text) return StartAnswer::off;
    // The desktop's own switch: a hidden entry, or one its session was told not to start.
    if (valueOf(*text, "Hidden").value_or("") == "true") return StartAnswer::heldOff;
    if (valueOf(*text, "X-GNOME-Autostart-enabled").value_or("") == "false") return StartAnswer::heldOff;
    return StartAnswer::on;
}

StartAnswer XdgStart::set(bool on) {
    std::error_code ec;
    if (!on) {
        fs::remove(startPath(entryPath()), ec);
        return ec ? StartAnswer::refused : StartAnswer::off;
    }
    if (!quotable()) return StartAnswer::refused;
    if (!writeEntry()) return StartAnswer::refused;
    if (readExec() != command()) return StartAnswer::refused;
    return read();
}

void XdgStart::mend() {
    const auto exec = readExec();
    if (!exec || *exec == command() || !quotable()) return;
    writeEntry();
}

void startOffHere() { XdgStart::here().set(false); }

}  // namespace zenfa
