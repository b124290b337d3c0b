// Measures of the two-pane home and the reading width.
#pragma once

#include <QString>

namespace zenfa::wide {

inline constexpr double kRailWidth = 76;
inline constexpr double kNarrowestPane = 380;
inline constexpr double kDefaultListWidth = 460;
inline constexpr double kReadingWidth = 720;
inline constexpr const char* kListWidthKey = "wide_list_width";

// The list width the layout uses for a wanted width in an available width.
double listWidthIn(double available, double wanted);

// Chooses wide or narrow with a band (wide from 900, narrow again below 840).
class LayoutChooser {
public:
    bool choose(double available);
    bool wide() const { return wide_; }

private:
    bool wide_ = false;
};

// The gutter that centres a 720-wide column; 0 on the phone build.
double readGutter(double available, bool desktop);

// A byte count as text: "1,023 B", "2 KB", "1.0 MB", "100 MB".
QString prettySize(long long bytes);

// Opacities and motion of the page heads for a scroll offset.
double headLineOpacity(double offset);
double headTitleOpacity(double offset);
struct ParallaxFrame {
    double dy, scale, opacity;
    bool clip;
};
ParallaxFrame parallaxAt(double offset);

}  // namespace zenfa::wide
