// examine() reads a safetensors header with the fast path where it can, and with the streaming
// reader where the fast path hands over: either way the report is the one the streaming
// reader's header gives, for the layouts writers make and for headers in any order, cut short
// or past the fast path.
#include <gtest/gtest.h>
#include <whichmodel/report.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "detector/record.h"
#include "examine/answers.h"
#include "fixture_writer.h"
#include "formats/safetensors_json.h"
#include "layouts/adapters.h"
#include "layouts/flux.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "record_printers.h"
#include "temp_dir.h"
#include "writer_layouts.h"

namespace {

using whichmodel::FileReport;
using whichmodel::Outcome;

// The report of a safetensors file as the streaming reader's header gives it, every answer
// taken from that header.
FileReport reportFromStreaming(const std::string& path, const whichmodel::ExamineOptions& options) {
    FileReport report;
    report.path = path;
    report.format = whichmodel::Format::safetensors;
    const std::uint64_t fileBytes = std::filesystem::file_size(path);
    report.contents.fileBytes = fileBytes;
    std::ifstream in(path, std::ios::binary);
    char lengthBytes[8];
    in.read(lengthBytes, sizeof lengthBytes);
    const std::uint64_t length = whichmodel::loadLe<8>(lengthBytes);
    std::string json(length, '\0');
    in.read(json.data(), static_cast<std::streamsize>(json.size()));
    whichmodel::formats::Header header;
    header.format = whichmodel::Format::safetensors;
    header.dataStart = 8 + length;
    if (!whichmodel::formats::readJsonStreaming(json, header)) {
        report.reason = whichmodel::Reason::unreadable_safetensors;
        return report;
    }
    report.record = whichmodel::detector::recordOf(header, path, options.keepTensorNames);
    whichmodel::examination::answerFromHeader(
        report, header, fileBytes, std::filesystem::path(path).filename().string(), options);
    return report;
}

using ViewCase = fixture::NamedLayout;

// The tensors in the order the safetensors library writes them: by element type, the widest
// first, then by name; a header of several types is then out of name order.
fixture::Layout inWriterOrder(fixture::Layout layout) {
    const auto width = [](const std::string& type) {
        return type == "F32" ? 4 : type == "F16" || type == "BF16" ? 2 : 1;
    };
    std::stable_sort(layout.tensors.begin(), layout.tensors.end(),
                     [&](const fixture::Tensor& a, const fixture::Tensor& b) {
                         return width(a.dtype) != width(b.dtype) ? width(a.dtype) > width(b.dtype)
                                                                 : a.name < b.name;
                     });
    return layout;
}

fixture::Layout reversed(fixture::Layout layout) {
    std::reverse(layout.tensors.begin(), layout.tensors.end());
    return layout;
}

// A header longer than the fast path reads: the SDXL checkpoint with its tensors copied under
// other names until it passes 512 KiB.
fixture::Layout pastTheFastPath() {
    fixture::Layout layout = fixture::layouts::sdxlBaseCheckpoint();
    const std::vector<fixture::Tensor> base = layout.tensors;
    for (const fixture::Tensor& tensor : base) {
        layout.tensors.push_back({"model_ema." + tensor.name, tensor.shape, tensor.dtype});
    }
    return layout;
}

// The writers' layouts, and headers of the same tensors in other orders or past the fast path.
std::vector<ViewCase> viewCases() {
    std::vector<ViewCase> cases = fixture::writerLayouts();
    cases.push_back({"KohyaLora", fixture::layouts::kohyaLdmLora(768, 320)});
    cases.push_back({"T5XxlScaledFp8InWriterOrder",
                     inWriterOrder(fixture::layouts::scaledFp8(
                         fixture::layouts::t5Encoder(fixture::layouts::kT5Xxl)))});
    cases.push_back({"FluxDevCheckpointReversed", reversed(fixture::layouts::fluxDevCheckpoint())});
    cases.push_back({"SdxlPastTheFastPath", pastTheFastPath()});
    return cases;
}

class ExamineViews : public testing::TestWithParam<ViewCase> {
  protected:
    fixture::TempDir dir_;
};

// Whole, and cut inside its tensor data (incomplete), with and without names and metadata.
TEST_P(ExamineViews, GiveTheReportOfTheStreamingReader) {
    const std::string path = dir_.file("model.safetensors");
    fixture::writeSafetensorsFile(path, GetParam().layout);
    const std::uint64_t whole = std::filesystem::file_size(path);
    for (const std::uint64_t size : {whole, whole - 1}) {
        std::filesystem::resize_file(path, size);
        for (const bool keep : {true, false}) {
            const whichmodel::ExamineOptions options{.keepTensorNames = keep, .keepMetadata = keep};
            const FileReport report = whichmodel::examine(path, options);
            EXPECT_EQ(report.outcome, size == whole ? Outcome::read : Outcome::incomplete);
            EXPECT_EQ(report, reportFromStreaming(path, options)) << size << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, ExamineViews, testing::ValuesIn(viewCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
