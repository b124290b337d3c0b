// Chat atmospheres: the named, drawn backdrops behind a conversation, their
// stored names and the moods' colours and motion.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/theme/palette.h"

namespace zenfa {

// The index is the order and picks labels and painters.
enum class Atmo {
    none, ember, dusk, moss, rose, dots, grid, waves,
    rain, lateNight, warmAfternoon, snow, desert, paper,
};

inline constexpr std::array<Atmo, 14> kAllAtmos = {
    Atmo::none, Atmo::ember, Atmo::dusk, Atmo::moss, Atmo::rose, Atmo::dots, Atmo::grid,
    Atmo::waves, Atmo::rain, Atmo::lateNight, Atmo::warmAfternoon, Atmo::snow, Atmo::desert, Atmo::paper};

enum class AtmoDrift { none, rain, snow, glow };

struct AtmoMood {
    Argb tone;        // the mood's colour
    double wash;      // opacity of the full-area layer of tone
    double bubbleMix; // how far incoming bubbles lean towards tone
    double shade;     // opacity of an ink layer over the wash; 0 for none
    AtmoDrift drift;
    bool operator==(const AtmoMood&) const = default;
};

// The stored name (the value's own name); empty for none.
std::string_view atmoName(Atmo atmo);
// The atmosphere of exactly that stored name; anything else (including "photo") is none.
Atmo atmoFromName(std::string_view name);

// The localisation key of the label, and the English label.
std::string_view atmoLabelKey(Atmo atmo);
std::string_view atmoEnglishLabel(Atmo atmo);

// The mood of `atmo` from the light or dark table; nothing for a non-mood.
std::optional<AtmoMood> moodOf(Atmo atmo, bool light);
// The same for the palette in use.
std::optional<AtmoMood> moodOf(Atmo atmo);
bool atmoIsMood(Atmo atmo);
bool atmoIsPattern(Atmo atmo);
bool atmoIsGradient(Atmo atmo);

// Linear blend of the ARGB channels from a (t = 0) to b (t = 1), truncated.
Argb blendArgb(Argb a, Argb b, double t);
// `colour` with its alpha replaced by `opacity` (not multiplied).
Argb atOpacity(Argb colour, double opacity);

// A uniform source in [0, 1) that gives the same sequence for the same seed.
class SeededRandom {
public:
    explicit SeededRandom(std::uint32_t seed) : state_(seed) {}
    double next();

private:
    std::uint32_t state_;
};

}  // namespace zenfa
