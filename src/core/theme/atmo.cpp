// Atmosphere names, labels and mood tables.
#include "core/theme/atmo.h"

#include <algorithm>
#include <cmath>

namespace zenfa {
namespace {

struct AtmoInfo {
    std::string_view name, key, label;
};

constexpr std::array<AtmoInfo, 14> kInfo{{
    {"", "atmosphereNone", "None"},
    {"ember", "atmosphereEmber", "Ember"},
    {"dusk", "atmosphereDusk", "Dusk"},
    {"moss", "atmosphereMoss", "Moss"},
    {"rose", "atmosphereRose", "Rose"},
    {"dots", "atmosphereDots", "Dots"},
    {"grid", "atmosphereGrid", "Grid"},
    {"waves", "atmosphereWaves", "Waves"},
    {"rain", "atmosphereRain", "Rain"},
    {"lateNight", "atmosphereLateNight", "Late night"},
    {"warmAfternoon", "atmosphereWarmAfternoon", "Warm afternoon"},
    {"snow", "atmosphereSnow", "Snow"},
    {"desert", "atmosphereDesert", "Desert"},
    {"paper", "atmospherePaper", "Paper"},
}};

const AtmoInfo& info(Atmo atmo) { return kInfo[static_cast<std::size_t>(atmo)]; }

struct MoodRow {
    Atmo atmo;
    AtmoMood light, dark;
};

constexpr std::array<MoodRow, 6> kMoods{{
    {Atmo::rain, {0xFF2E3B4A, 0.12, 0.04, 0.0, AtmoDrift::rain}, {0xFF2E3B4A, 0.52, 0.27, 0.12, AtmoDrift::rain}},
    {Atmo::lateNight, {0xFF1D1B33, 0.10, 0.04, 0.0, AtmoDrift::none}, {0xFF1D1B33, 0.68, 0.45, 0.30, AtmoDrift::none}},
    {Atmo::warmAfternoon, {0xFF6B4416, 0.12, 0.05, 0.0, AtmoDrift::glow}, {0xFF6B4416, 0.26, 0.05, 0.0, AtmoDrift::glow}},
    {Atmo::snow, {0xFF9FB3C8, 0.10, 0.16, 0.0, AtmoDrift::snow}, {0xFF9FB3C8, 0.10, 0.0, 0.0, AtmoDrift::snow}},
    {Atmo::desert, {0xFF9A7040, 0.18, 0.08, 0.0, AtmoDrift::none}, {0xFF9A7040, 0.20, 0.0, 0.0, AtmoDrift::none}},
    {Atmo::paper, {0xFFE9DEC6, 0.07, 0.12, 0.0, AtmoDrift::none}, {0xFFE9DEC6, 0.07, 0.0, 0.0, AtmoDrift::none}},
}};

int channel(Argb c, int shift) { return int((c >> shift) & 0xFF); }

}  // namespace

std::string_view atmoName(Atmo atmo) { return info(atmo).name; }

Atmo atmoFromName(std::string_view name) {
    if (name.empty()) return Atmo::none;
    for (Atmo atmo : kAllAtmos) {
        if (info(atmo).name == name) return atmo;
    }
    return Atmo::none;
}

std::string_view atmoLabelKey(Atmo atmo) { return info(atmo).key; }
std::string_view atmoEnglishLabel(Atmo atmo) { return info(atmo).label; }

std::optional<AtmoMood> moodOf(Atmo atmo, bool light) {
    for (const MoodRow& row : kMoods) {
        if (row.atmo == atmo) return light ? row.light : row.dark;
    }
    return std::nullopt;
}

std::optional<AtmoMood> moodOf(Atmo atmo) { return moodOf(atmo, ThemeChoice::isLight()); }
bool atmoIsMood(Atmo atmo) { return moodOf(atmo, false).has_value(); }
bool atmoIsPattern(Atmo atmo) { return atmo == Atmo::dots || atmo == Atmo::grid || atmo == Atmo::waves; }
bool atmoIsGradient(Atmo atmo) {
    return atmo == Atmo::ember || atmo == Atmo::dusk || atmo == Atmo::moss || atmo == Atmo::rose;
}

Argb blendArgb(Argb a, Argb b, double t) {
    Argb out = 0;
    for (int shift : {24, 16, 8, 0}) {
        const double ca = channel(a, shift), cb = channel(b, shift);
        const int c = std::clamp(int(ca + (cb - ca) * t), 0, 255);
        out |= Argb(c) << shift;
    }
    return out;
}

Argb atOpacity(Argb colour, double opacity) {
    const int alpha = std::clamp(int(std::lround(opacity * 255.0)), 0, 255);
    return (colour & 0x00FFFFFFu) | (Argb(alpha) << 24);
}

double SeededRandom::next() {
    // mulberry32: small, fast and the same on every platform.
    std::uint32_t z = (state_ += 0x6D2B79F5u);
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    z ^= z >> 14;
    return double(z) / 4294967296.0;
}

}  // namespace zenfa
