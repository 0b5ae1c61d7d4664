// The tensor names of one header, searched once and shared: the kind classifier and the
// catalogue's identification ask the same names hundreds of questions, and would otherwise
// each join them and mark their runs again.
#pragma once

#include <whichmodel/catalogue.h>
#include <whichmodel/file_kind.h>

#include <string_view>

#include "identify/name_search.h"
#include "formats/tensor_view.h"

namespace whichmodel::detail {

// A search over the names of `tensors`, in their order: a name's index in the search is its
// index in the view.
inline NameSearch searchNames(const TensorView& tensors) {
    return NameSearch(tensors, [](const auto& entry) { return entry.first; });
}

// The public functions of the same names on a view of the tensors, given `names`:
// searchNames(tensors).
FileKindResult analyzeFileKind(const TensorView& tensors, const MetadataMap& metadata,
                               const NameSearch& names);
FamilyMatch identifyFamily(const TensorView& tensors, const MetadataMap& metadata,
                           std::string_view fileName, bool gguf, const NameSearch& names);
FamilyMatch identifyAdapter(const TensorView& tensors, const MetadataMap& metadata,
                            std::string_view fileName, bool controlnet, const NameSearch& names);
ComponentMatch identifyComponent(const TensorView& tensors, const MetadataMap& metadata,
                                 std::string_view fileName, bool gguf, const NameSearch& names);

}  // namespace whichmodel::detail
