// The tensor names of one header, searched once and shared: the kind classifier and the
// catalogue's identification ask the same names hundreds of questions, and would otherwise
// each join them and mark their runs again.
#pragma once

#include <whichmodel/catalogue.h>
#include <whichmodel/file_kind.h>

#include <string_view>

#include "name_search.h"

namespace whichmodel::detail {

// A search over the names of `shapes`, in the map's order.
inline NameSearch searchNames(const TensorShapeMap& shapes) {
    return NameSearch(shapes, [](const auto& entry) -> std::string_view { return entry.first; });
}

// The public functions of the same names, given `names`: searchNames(tensorShapes).
FileKindResult analyzeFileKind(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                               const NameSearch& names);
FamilyMatch identifyFamily(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                           std::string_view fileName, bool gguf, const NameSearch& names);
FamilyMatch identifyAdapter(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                            std::string_view fileName, bool controlnet, const NameSearch& names);
ComponentMatch identifyComponent(const TensorShapeMap& tensorShapes, const MetadataMap& metadata,
                                 std::string_view fileName, bool gguf, const NameSearch& names);

}  // namespace whichmodel::detail
