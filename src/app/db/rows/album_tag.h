// The album tag of a media message: which album it belongs to, how many items
// the album has and where this item stands, in row form (three message
// columns) and in wire form (a small map inside the envelope).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/db/rows/row_value.h"
#include "core/util/json.h"

namespace zenfa {

class AlbumTag {
public:
    // The checking maker: an id of 16 to 32 lower-case hex digits ("f:" in front
    // marks a file album), 2 <= n <= 32, 0 <= i < n, whole numbers only.
    static std::optional<AlbumTag> of(const RowValue& id, const RowValue& n, const RowValue& i,
                                      bool files = false);
    static std::optional<AlbumTag> ofRow(const RowMap& row);
    // The wire map never carries the "f:" row prefix; the envelope says by its
    // key whether the album holds files.
    static std::optional<AlbumTag> fromWire(const Json& value, bool files = false);

    const std::string& id() const { return id_; }
    int n() const { return n_; }
    int i() const { return i_; }
    bool files() const { return files_; }

    // album_id ("f:" + id for files), album_n, album_i.
    RowMap toRow() const;
    std::string rowId() const { return files_ ? "f:" + id_ : id_; }
    Json toWire() const;
    std::string toString() const;

    bool operator==(const AlbumTag&) const = default;

private:
    AlbumTag(std::string id, int n, int i, bool files) : id_(std::move(id)), n_(n), i_(i), files_(files) {}
    std::string id_;
    int n_;
    int i_;
    bool files_;
};

}  // namespace zenfa

template <>
struct std::hash<zenfa::AlbumTag> {
    std::size_t operator()(const zenfa::AlbumTag& tag) const noexcept;
};
