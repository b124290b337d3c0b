// The album tag's checks and its row and wire forms.
#include "app/db/rows/album_tag.h"

#include <cmath>

namespace zenfa {

namespace {

bool isAlbumId(const std::string& id) {
    if (id.size() < 16 || id.size() > 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::int64_t> wholeNumber(const RowValue& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::floor(*d) != *d || std::fabs(*d) > 1e15) return std::nullopt;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

RowValue jsonToValue(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return v.get<double>();
    return {};
}

}  // namespace

std::optional<AlbumTag> AlbumTag::of(const RowValue& idValue, const RowValue& nValue, const RowValue& iValue,
                                     bool files) {
    auto text = valueText(idValue);
    if (!text) return std::nullopt;
    std::string id = *text;
    if (id.rfind("f:", 0) == 0) {
        id = id.substr(2);
        files = true;
    }
    if (!isAlbumId(id)) return std::nullopt;
    auto n = wholeNumber(nValue);
    auto i = wholeNumber(iValue);
    if (!n || !i) return std::nullopt;
    if (*n < 2 || *n > 32 || *i < 0 || *i >= *n) return std::nullopt;
    return AlbumTag(std::move(id), static_cast<int>(*n), static_cast<int>(*i), files);
}

std::optional<AlbumTag> AlbumTag::ofRow(const RowMap& row) {
    return of(rowValue(row, "album_id"), rowValue(row, "album_n"), rowValue(row, "album_i"));
}

std::optional<AlbumTag> AlbumTag::fromWire(const Json& value, bool files) {
    if (!value.is_object()) return std::nullopt;
    RowValue id = value.contains("id") ? jsonToValue(value["id"]) : RowValue();
    if (auto text = valueText(id); text && text->rfind("f:", 0) == 0) return std::nullopt;
    RowValue n = value.contains("n") ? jsonToValue(value["n"]) : RowValue();
    RowValue i = value.contains("i") ? jsonToValue(value["i"]) : RowValue();
    return of(id, n, i, files);
}

RowMap AlbumTag::toRow() const {
    return {{"album_id", rowId()}, {"album_n", std::int64_t{n_}}, {"album_i", std::int64_t{i_}}};
}

Json AlbumTag::toWire() const {
    Json wire = Json::object();
    wire["id"] = id_;
    wire["n"] = n_;
    wire["i"] = i_;
    return wire;
}

std::string AlbumTag::toString() const {
    return "AlbumTag(" + id_ + ", " + std::to_string(i_) + " of " + std::to_string(n_) + (files_ ? ", files" : "") +
           ")";
}

}  // namespace zenfa

std::size_t std::hash<zenfa::AlbumTag>::operator()(const zenfa::AlbumTag& tag) const noexcept {
    std::size_t h = std::hash<std::string>{}(tag.id());
    h = h * 31 + static_cast<std::size_t>(tag.n());
    h = h * 31 + static_cast<std::size_t>(tag.i());
    return h * 31 + (tag.files() ? 1 : 0);
}
