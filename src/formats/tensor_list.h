// A header's tensors as a record that keeps no shapes needs them: each name with the count of
// its dimensions and the first two, all the classifier reads. A list read in file order and
// sorted once costs no map node, no dimension array and no search per tensor; GGUF files list
// their tensors in the order of the model's layers, far from name order.
#pragma once

#include <whichmodel/model_detector.h>

#include <cstdint>
#include <istream>
#include <span>
#include <string>
#include <vector>

namespace whichmodel::detail {

// The dimension count and the first two dimensions of a shape, read as a shape is.
struct ShapeHead {
    std::int64_t first[2] = {0, 0};
    std::uint32_t rank = 0;

    explicit ShapeHead(std::span<const std::int64_t> dimensions)
        : rank(static_cast<std::uint32_t>(dimensions.size())) {
        for (std::size_t i = 0; i < 2 && i < dimensions.size(); ++i) first[i] = dimensions[i];
    }
    std::size_t size() const { return rank; }
    std::int64_t operator[](std::size_t i) const { return first[i]; }  // i < 2
};

struct ListedTensor {
    std::string name;
    ShapeHead shape;
};
using TensorList = std::vector<ListedTensor>;

// The list's tensors in name order, one per name: of a name listed more than once, the last
// entry, as the map's reader keeps it. Pointers are sorted, not the entries themselves.
std::vector<ListedTensor*> inNameOrder(TensorList& tensors);

// The GGUF reader, keeping the tensors in a list (in file order) where the other keeps a map;
// its answer and metadata are the same.
bool readGgufHeader(std::istream& in, MetadataMap& metadata, TensorList& tensors);

// The classifier's answer for tensors in name order, as analyzeArchitecture gives it for the
// map of the same tensors.
ModelArchitecture analyzeArchitecture(std::span<ListedTensor* const> tensors,
                                      const MetadataMap& metadata, const std::string& fileName);

}  // namespace whichmodel::detail
