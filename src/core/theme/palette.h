// The colour data of the interface: the two palettes, the six accent families
// with their dark and light tone sets, and the program-wide choice of palette
// and accent. Plain 32-bit ARGB values, so the application state can store and
// apply the choice without the interface layer; views read the colours through
// VeskColors (widgets/theme/vesk_colors.h).
//
// Invariant: the current tone set is always the chosen accent's light set when
// the light palette is in force and its dark set otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zenfa {

using Argb = std::uint32_t;

// Sixteen named colours in their fixed order.
struct Palette {
    Argb ink, surface, surface2, surface3, line, line2, text, text2, text3, warm, green,
        greenSoft, violet, rose, sky, bubbleIn;
};

// Five tones of one accent family.
struct AccentTones {
    Argb amber;      // the accent itself
    Argb amberDeep;  // pressed or deeper shade
    Argb amberSoft;  // translucent fill
    Argb onAmber;    // text and icons drawn on the accent
    Argb amberText;  // the accent used as text on the page background
};

// The index is the order and never changes (it is what stored choices map to).
enum class VeskAccent { yellow, grey, purple, lime, velvet, blue };

inline constexpr std::array<VeskAccent, 6> kAllAccents = {
    VeskAccent::yellow, VeskAccent::grey,   VeskAccent::purple,
    VeskAccent::lime,   VeskAccent::velvet, VeskAccent::blue};

const Palette& darkPalette();
const Palette& lightPalette();

const AccentTones& darkTones(VeskAccent accent);
const AccentTones& lightTones(VeskAccent accent);

// The stored name of an accent: "yellow", "grey", "purple", "lime", "velvet", "blue".
std::string_view accentName(VeskAccent accent);
// The accent of that exact name; any other text, or none, reads as yellow.
VeskAccent accentByName(std::optional<std::string_view> name);

// The stored light flag: light only when the text is exactly "true".
bool lightFromStored(std::optional<std::string_view> stored);

// Secure key store keys of the theme choice.
inline constexpr std::string_view kThemeLightKey = "theme_light";
inline constexpr std::string_view kThemeAccentKey = "theme_accent";

// The program-wide choice. Starts dark with the yellow accent. Changing it
// announces nothing: whoever changes it raises the theme revision.
class ThemeChoice {
public:
    static void setLight(bool light);
    static void setAccent(VeskAccent accent);

    static bool isLight();
    static VeskAccent accent();
    static const Palette& palette();   // identical to darkPalette() or lightPalette()
    static const AccentTones& tones(); // the chosen accent's set for the palette
    static const AccentTones& yellowTones();  // yellow's set for the palette
};

}  // namespace zenfa
