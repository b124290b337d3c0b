// Reading and checking the licence notice files.
#include "widgets/theme/licence_notices.h"

#include <algorithm>
#include <map>

#include "core/fs/file_system.h"
#include "core/util/json.h"
#include "widgets/theme/asset_folder.h"

namespace zenfa {
namespace {

std::string readText(const std::string& folder, const std::string& name) {
    PlainFileSystem plain;  // shipped assets are never sealed
    try {
        const Bytes bytes = plain.read(joinPath(folder, name));
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception& e) {
        throw LicenceLoadError(name + ": not read (" + e.what() + ")");
    }
}

Json readJson(const std::string& folder, const std::string& name) {
    std::optional<Json> json = parseJsonObject(readText(folder, name));
    if (!json) throw LicenceLoadError(name + ": not a JSON object");
    return *json;
}

const Json& field(const Json& object, const char* key, const std::string& where) {
    if (!object.is_object() || !object.contains(key)) throw LicenceLoadError(where + ": no \"" + key + "\"");
    return object[key];
}

std::string textField(const Json& object, const char* key, const std::string& where) {
    const Json& value = field(object, key, where);
    if (!value.is_string()) throw LicenceLoadError(where + ": \"" + key + "\" is not a text");
    return value.get<std::string>();
}

const Json& listField(const Json& object, const char* key, const std::string& where) {
    const Json& value = field(object, key, where);
    if (!value.is_array()) throw LicenceLoadError(where + ": \"" + key + "\" is not a list");
    return value;
}

// "licences" as plain texts (native.json) or as objects with "text".
std::vector<std::string> licenceTexts(const Json& file, bool objects, const std::string& where) {
    std::vector<std::string> texts;
    for (const Json& entry : listField(file, "licences", where)) {
        if (objects) texts.push_back(textField(entry, "text", where + " licences"));
        else if (entry.is_string()) texts.push_back(entry.get<std::string>());
        else throw LicenceLoadError(where + ": a licence is not a text");
    }
    return texts;
}

std::vector<LicencedPart> parts(const Json& list, const std::vector<std::string>& licences, bool versionRequired,
                                const std::string& where) {
    if (!list.is_array()) throw LicenceLoadError(where + ": not a list");
    std::vector<LicencedPart> out;
    for (const Json& item : list) {
        LicencedPart part;
        part.name = textField(item, "name", where);
        for (const Json& index : listField(item, "texts", where)) {
            if (!index.is_number_integer()) throw LicenceLoadError(where + ": a text index is not an integer");
            const std::int64_t i = index.get<std::int64_t>();
            if (i < 0 || std::size_t(i) >= licences.size()) throw LicenceLoadError(where + ": text index out of range");
            part.texts.push_back(licences[std::size_t(i)]);
        }
        if (versionRequired) {
            part.version = textField(item, "version", where);
        } else if (item.contains("version") && !item["version"].is_null()) {
            if (!item["version"].is_string()) throw LicenceLoadError(where + ": \"version\" is not a text");
            part.version = item["version"].get<std::string>();
        }
        part.licence = textField(item, "licence", where);
        out.push_back(std::move(part));
    }
    return out;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string licenceFolder() {
    if (auto folder = appAssetFolder("assets/licences")) return *folder;
    throw LicenceLoadError("the licence notices are not installed");
}

// packages.json: {"entries": [{"packages": [...], "paragraphs": [{"text", "indent"}]}]}
class FileRegistry : public LicenceRegistry {
public:
    explicit FileRegistry(const std::string& folder) : file_(readJson(folder, "packages.json")) {
        entries_ = &listField(file_, "entries", "packages.json");
    }
    std::optional<LicenceEntry> next() override {
        if (at_ >= entries_->size()) return std::nullopt;
        const Json& item = (*entries_)[at_++];
        LicenceEntry entry;
        for (const Json& name : listField(item, "packages", "packages.json")) {
            if (!name.is_string()) throw LicenceLoadError("packages.json: a package name is not a text");
            entry.packages.push_back(name.get<std::string>());
        }
        for (const Json& paragraph : listField(item, "paragraphs", "packages.json")) {
            LicenceEntry::Paragraph p;
            p.text = textField(paragraph, "text", "packages.json");
            p.indent = int(jsonInt(paragraph, "indent", 0));
            entry.paragraphs.push_back(std::move(p));
        }
        return entry;
    }
    void close() override {}

private:
    Json file_;
    const Json* entries_ = nullptr;
    std::size_t at_ = 0;
};

}  // namespace

NativeLicences loadNativeLicences(const std::string& folder) {
    const Json file = readJson(folder, "native.json");
    const std::vector<std::string> texts = licenceTexts(file, false, "native.json");
    NativeLicences out;
    out.voice = parts(field(file, "voice", "native.json"), texts, false, "native.json voice");
    out.translation = parts(field(file, "translation", "native.json"), texts, false, "native.json translation");
    return out;
}

EngineLicences loadEngineLicences(const std::string& folder) {
    const Json file = readJson(folder, "engine.json");
    const std::vector<std::string> texts = licenceTexts(file, true, "engine.json");
    EngineLicences out;
    out.parts = parts(field(file, "parts", "engine.json"), texts, false, "engine.json parts");
    out.data = parts(field(file, "data", "engine.json"), texts, false, "engine.json data");
    return out;
}

SignalLicences loadSignalLicences(const std::string& folder) {
    const Json file = readJson(folder, "signal.json");
    const std::vector<std::string> texts = licenceTexts(file, true, "signal.json");
    SignalLicences out;
    out.components = parts(field(file, "components", "signal.json"), texts, true, "signal.json components");
    for (const Json& entry : listField(file, "licences", "signal.json")) {
        if (textField(entry, "id", "signal.json licences").rfind("AGPL-3.0", 0) == 0) {
            out.agpl = textField(entry, "text", "signal.json licences");
            return out;
        }
    }
    throw LicenceLoadError("signal.json: no AGPL-3.0 text");
}

std::string loadGpl(const std::string& folder) { return readText(folder, "gpl-3.0.txt"); }

std::vector<LicencedPart> loadPackageLicences(LicenceRegistry& registry) {
    std::map<std::string, std::vector<std::string>> texts;
    try {
        while (std::optional<LicenceEntry> entry = registry.next()) {
            std::string rendered;
            for (std::size_t i = 0; i < entry->paragraphs.size(); ++i) {
                if (i) rendered += "\n\n";
                const auto& p = entry->paragraphs[i];
                rendered += std::string(std::size_t(std::max(0, p.indent)) * 4, ' ') + p.text;
            }
            for (const std::string& package : entry->packages) texts[package].push_back(rendered);
        }
    } catch (...) {
        registry.close();
        throw;
    }
    registry.close();
    std::vector<LicencedPart> out;
    for (auto& [name, list] : texts) out.push_back(LicencedPart{name, std::nullopt, std::nullopt, std::move(list)});
    std::stable_sort(out.begin(), out.end(), licenceByName);
    return out;
}

std::vector<LicencedPart> loadPackageLicences(const std::string& folder) {
    FileRegistry registry(folder);
    return loadPackageLicences(registry);
}

NativeLicences loadNativeLicences() { return loadNativeLicences(licenceFolder()); }
EngineLicences loadEngineLicences() { return loadEngineLicences(licenceFolder()); }
SignalLicences loadSignalLicences() { return loadSignalLicences(licenceFolder()); }
std::string loadGpl() { return loadGpl(licenceFolder()); }
std::vector<LicencedPart> loadPackageLicences() { return loadPackageLicences(licenceFolder()); }

bool licenceByName(const LicencedPart& a, const LicencedPart& b) { return lower(a.name) < lower(b.name); }

std::vector<LicencedPart> appParts(std::vector<LicencedPart> packages, const std::vector<LicencedPart>& data) {
    packages.insert(packages.end(), data.begin(), data.end());
    std::stable_sort(packages.begin(), packages.end(), licenceByName);
    return packages;
}

}  // namespace zenfa
