// From a header that was read to a report's answers: kind, family, component, companions,
// contents and facts. One file's examination and the shards of an index share it.
#pragma once

#include <whichmodel/report.h>

#include <string>
#include <string_view>

#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

namespace whichmodel::detail {

inline constexpr std::string_view kIncomplete = "incomplete";

// Fills the report from a header that was read, its record already in the report: the
// outcome (read, or incomplete where the file ends before its data), the kind, family,
// component, companions, contents and facts. `shapes` are outermost first (a GGUF file's
// turned round); `fileBytes` is the file's size; `fileName` the name the rules read.
void answerFromHeader(FileReport& report, const TensorView& shapes, const TableView& table,
                      std::uint64_t fileBytes, bool gguf, std::string_view fileName,
                      const ExamineOptions& options);
// The same on the maps a reader filled.
void answerFromHeader(FileReport& report, const TensorShapeMap& shapes, const TensorTable& table,
                      std::uint64_t fileBytes, bool gguf, std::string_view fileName,
                      const ExamineOptions& options);

// What an incomplete file lacks, in words.
std::string incompleteDetail(const TableView& table, const Contents& contents,
                             std::size_t tensorsRead);

}  // namespace whichmodel::detail
