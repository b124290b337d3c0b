// The licence notices the licences page shows: the program's packages, the
// engine library, the Signal-protocol library, the native voice and
// translation libraries, and the full GPL and AGPL texts. Each load is all or
// nothing: a missing file, bad JSON, a missing or mistyped field or an index
// outside "licences" throws LicenceLoadError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zenfa {

class LicenceLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LicencedPart {
    std::string name;
    std::optional<std::string> version;
    std::optional<std::string> licence;
    std::vector<std::string> texts;
    bool operator==(const LicencedPart&) const = default;
};

struct NativeLicences {
    std::vector<LicencedPart> voice, translation;
};
struct EngineLicences {
    std::vector<LicencedPart> parts, data;
};
struct SignalLicences {
    std::vector<LicencedPart> components;
    std::string agpl;
};

// One entry of the package licence registry: the packages it names and its
// paragraphs with their indent levels.
struct LicenceEntry {
    std::vector<std::string> packages;
    struct Paragraph {
        std::string text;
        int indent = 0;
    };
    std::vector<Paragraph> paragraphs;
};

// A registry handed out entry by entry; next() gives nothing at the end and
// may throw; close() is called when reading ends, also on failure.
class LicenceRegistry {
public:
    virtual ~LicenceRegistry() = default;
    virtual std::optional<LicenceEntry> next() = 0;
    virtual void close() = 0;
};

// Loads from `folder` (the assets/licences folder).
NativeLicences loadNativeLicences(const std::string& folder);
EngineLicences loadEngineLicences(const std::string& folder);
SignalLicences loadSignalLicences(const std::string& folder);
std::string loadGpl(const std::string& folder);
std::vector<LicencedPart> loadPackageLicences(LicenceRegistry& registry);
// The program's own registry: packages.json in `folder`.
std::vector<LicencedPart> loadPackageLicences(const std::string& folder);

// The same from the shipped assets folder.
NativeLicences loadNativeLicences();
EngineLicences loadEngineLicences();
SignalLicences loadSignalLicences();
std::string loadGpl();
std::vector<LicencedPart> loadPackageLicences();

// The registry packages and the engine's data parts, sorted by name ignoring case.
std::vector<LicencedPart> appParts(std::vector<LicencedPart> packages, const std::vector<LicencedPart>& data);
bool licenceByName(const LicencedPart& a, const LicencedPart& b);

}  // namespace zenfa
