// Map places in message texts: geo links in the standard form (latitude,
// longitude, an optional altitude and parameters) or in the form map apps
// share (zero coordinates, the real ones and a label in the "q" value).
// The first place of a text becomes a `Place` with clean coordinates, a short
// label and a normalised geo link for a map app.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zenfa {

struct Place {
    double lat = 0;
    double lon = 0;
    std::optional<std::string> label;  // at most 80 code points
    std::string uri;                   // "geo:lat,lon?[z=..&]q=lat,lon[(label)]"
    // Both numbers with at most five decimals, trailing zeros dropped: "48.2082, 16.3738".
    std::string coords() const;
};

// The stretches (UTF-16 start, end excluded) that geo links take, in text order.
std::vector<std::pair<int, int>> geoSpans(std::string_view text);
// The first geo link that reads as a place; none when there is none.
std::optional<Place> firstPlace(std::string_view text);
// The text without trailing sentence punctuation (a closing bracket stays when the text opens one).
std::string trimTail(std::string_view text);

}  // namespace zenfa
