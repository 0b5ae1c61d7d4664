// A header's tensors as the rules read them: in name order, each a name and its shape, with
// the element type and extent the table keeps, all viewing storage held elsewhere (the maps a
// reader filled, or the parsed header itself). A header read straight from its JSON so needs
// no map node, name or array per tensor; one read into the maps is viewed in place.
#pragma once

#include <whichmodel/model_detector.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/tensor_table.h"

namespace whichmodel::detail {

// The shapes, in name order, one per name: read as the shape map is, with the map's lookups.
class TensorView {
  public:
    using Shape = std::span<const std::int64_t>;
    using value_type = std::pair<std::string_view, Shape>;
    using const_iterator = std::vector<value_type>::const_iterator;

    TensorView() = default;
    // The entries, already in name order with no name twice.
    explicit TensorView(std::vector<value_type> entries) : entries_(std::move(entries)) {}
    // The map's entries, viewed where they lie: the map outlives the view.
    explicit TensorView(const TensorShapeMap& shapes) {
        entries_.reserve(shapes.size());
        for (const auto& [name, shape] : shapes) entries_.emplace_back(name, shape);
    }

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const value_type& operator[](std::size_t i) const { return entries_[i]; }

    // The first entry whose name is not less than `name`.
    const_iterator lower_bound(std::string_view name) const {
        return std::lower_bound(
            entries_.begin(), entries_.end(), name,
            [](const value_type& entry, std::string_view key) { return entry.first < key; });
    }
    const_iterator find(std::string_view name) const {
        const const_iterator at = lower_bound(name);
        return at != end() && at->first == name ? at : end();
    }
    bool contains(std::string_view name) const { return find(name) != end(); }

  private:
    std::vector<value_type> entries_;
};

// What the table says of one tensor's data: its element type and where its bytes lie.
struct TableEntry {
    std::string_view name;
    std::string_view type;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// The table's entries in name order, with what it says of the header as a whole: listed
// here, or the entries of a table the reader filled, viewed where they lie.
struct TableView {
    std::vector<TableEntry> listed;
    const TensorTable* filled = nullptr;  // outlives the view
    std::uint64_t dataStart = 0;
    bool tensorInfosWhole = false;
    bool headerTooLarge = false;

    TableView() = default;
    explicit TableView(const TensorTable& table)
        : filled(&table),
          dataStart(table.dataStart),
          tensorInfosWhole(table.tensorInfosWhole),
          headerTooLarge(table.headerTooLarge) {}

    // Calls `visit` with each entry, in name order.
    template <typename Visit>
    void forEach(Visit visit) const {
        if (!filled) {
            for (const TableEntry& entry : listed) visit(entry);
            return;
        }
        for (const auto& [name, data] : filled->tensors) {
            visit(TableEntry{name, data.type, data.begin, data.end});
        }
    }
};

// A safetensors header's tensors read straight from its parsed JSON. The names and types view
// the strings of this thread's parsed document, so the views hold until the thread parses
// another header; the dimensions are kept here.
struct HeaderTensors {
    std::vector<std::int64_t> dimensions;
    TensorView shapes;
    TableView table;
    bool fromJson = false;  // read so; else the maps the reader filled hold the header
};

// The safetensors reader, into the views where the fast path reads the header and, where it
// hands over, into the maps (and the table, when one is given); the answer, the metadata and
// the table's fields are the map reader's.
bool readSafetensorsHeader(std::istream& in, MetadataMap& metadata, HeaderTensors& tensors,
                           TensorShapeMap& tensorShapes, TensorTable* table);

// detectModel on an open stream of a safetensors file, read as above; without the record's
// tensor names (never made) when `tensorNames` is false. Where the maps were filled, their
// shapes are kept when `keepShapes` says so; otherwise the names move out of them.
ModelDetectionResult detectSafetensors(std::istream& in, const std::string& path,
                                       HeaderTensors& tensors, TensorShapeMap& tensorShapes,
                                       TensorTable* table, bool tensorNames, bool keepShapes);

// The classifier's answer for the tensors, as analyzeArchitecture gives it for their map.
ModelArchitecture analyzeArchitecture(const TensorView& tensors, const MetadataMap& metadata,
                                      const std::string& fileName);

}  // namespace whichmodel::detail
