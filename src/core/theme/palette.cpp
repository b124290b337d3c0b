// Palette and accent data, and the program-wide choice between them.
#include "core/theme/palette.h"

namespace zenfa {
namespace {

constexpr Palette kDark{
    0xFF0D0B09, 0xFF161310, 0xFF201C17, 0xFF2A251F, 0xFF2F2922, 0xFF3D3629,
    0xFFF5F1EA, 0xFFC8C0B5, 0xFFA79E92, 0xFFD6CCBE, 0xFF34D399, 0x2434D399,
    0xFFA78BFA, 0xFFF472B6, 0xFF4BB8C9, 0xFF3B332A};

constexpr Palette kLight{
    0xFFF2ECDF, 0xFFEBE4D5, 0xFFE2DAC8, 0xFFD8CEB9, 0xFFCBBFA8, 0xFFBAAC90,
    0xFF1C1813, 0xFF57503F, 0xFF554E44, 0xFF5F4E38, 0xFF0E9D6C, 0x1F0E9D6C,
    0xFF6F4FD1, 0xFFCE3F84, 0xFF0A5F95, 0xFFDDD3BE};

struct AccentFamily {
    std::string_view name;
    AccentTones dark;
    AccentTones light;
};

// In the order of VeskAccent. The soft tone has alpha 0x24 in the dark sets and
// 0x1F in the light sets, except velvet's dark set.
constexpr std::array<AccentFamily, 6> kFamilies{{
    {"yellow", {0xFFF59E0B, 0xFFD97706, 0x24F59E0B, 0xFF1A0F04, 0xFFF59E0B},
               {0xFFA55F06, 0xFF8F5205, 0x1FA55F06, 0xFFFFFBF4, 0xFF824900}},
    {"grey",   {0xFFC9C3B9, 0xFFA39D93, 0x24C9C3B9, 0xFF1A1714, 0xFFC9C3B9},
               {0xFF5C564C, 0xFF45403A, 0x1F5C564C, 0xFFFFFBF4, 0xFF5B554B}},
    {"purple", {0xFF9D4ED1, 0xFF8837BA, 0x249D4ED1, 0xFFFFFBF4, 0xFFF55AFD},
               {0xFFAA30BA, 0xFF930DA3, 0x1FAA30BA, 0xFFFFFBF4, 0xFF930DA3}},
    {"lime",   {0xFFABDB47, 0xFF9CCA32, 0x24ABDB47, 0xFF1A1418, 0xFFABDB47},
               {0xFF4D7800, 0xFF3E6204, 0x1F4D7800, 0xFFFFFBF4, 0xFF3D6002}},
    {"velvet", {0xFFC83E4E, 0xFF9C2B39, 0x1FC83E4E, 0xFFFFF7F5, 0xFFEF7E60},
               {0xFF92202E, 0xFF721824, 0x1F92202E, 0xFFFFFBF4, 0xFF92202E}},
    {"blue",   {0xFF359CFC, 0xFF1F8CEB, 0x24359CFC, 0xFF1A1418, 0xFF97CEFF},
               {0xFF1B3FCC, 0xFF0E24B4, 0x1F1B3FCC, 0xFFFFFBF4, 0xFF1B3FCC}},
}};

const AccentFamily& family(VeskAccent accent) {
    return kFamilies[static_cast<std::size_t>(accent)];
}

// The three statics of the choice; the tone set always matches palette and accent.
const Palette* gPalette = &kDark;
VeskAccent gAccent = VeskAccent::yellow;
const AccentTones* gTones = &kFamilies[0].dark;

void matchTones() {
    gTones = gPalette == &kLight ? &family(gAccent).light : &family(gAccent).dark;
}

}  // namespace

const Palette& darkPalette() { return kDark; }
const Palette& lightPalette() { return kLight; }
const AccentTones& darkTones(VeskAccent accent) { return family(accent).dark; }
const AccentTones& lightTones(VeskAccent accent) { return family(accent).light; }
std::string_view accentName(VeskAccent accent) { return family(accent).name; }

VeskAccent accentByName(std::optional<std::string_view> name) {
    if (name) {
        for (VeskAccent accent : kAllAccents) {
            if (family(accent).name == *name) return accent;
        }
    }
    return VeskAccent::yellow;
}

bool lightFromStored(std::optional<std::string_view> stored) {
    return stored && *stored == "true";
}

void ThemeChoice::setLight(bool light) {
    gPalette = light ? &kLight : &kDark;
    matchTones();
}

void ThemeChoice::setAccent(VeskAccent accent) {
    gAccent = accent;
    matchTones();
}

bool ThemeChoice::isLight() { return gPalette == &kLight; }
VeskAccent ThemeChoice::accent() { return gAccent; }
const Palette& ThemeChoice::palette() { return *gPalette; }
const AccentTones& ThemeChoice::tones() { return *gTones; }
const AccentTones& ThemeChoice::yellowTones() {
    return isLight() ? kFamilies[0].light : kFamilies[0].dark;
}

}  // namespace zenfa
