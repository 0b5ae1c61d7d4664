// What a file holds, from its header: precision, parameters, sizes, completeness, and the
// facts its metadata carries.
#pragma once

#include <whichmodel/report.h>

#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

namespace whichmodel::detail {

// The contents of a file whose header was read. `shapes` are outermost first (a GGUF file's
// turned round); `fileBytes` is the file's size.
Contents summarizeContents(const TableView& table, const TensorView& shapes,
                           const MetadataMap& metadata, std::uint64_t fileBytes, bool gguf);
Contents summarizeContents(const TensorTable& table, const TensorShapeMap& shapes,
                           const MetadataMap& metadata, std::uint64_t fileBytes, bool gguf);

// The metadata facts a person asks for, by name, in a fixed order; only those present.
std::vector<Fact> aboutFacts(const MetadataMap& metadata, const TensorView& shapes);
std::vector<Fact> aboutFacts(const MetadataMap& metadata, const TensorShapeMap& shapes);

}  // namespace whichmodel::detail
