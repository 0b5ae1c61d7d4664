// One FileReport per file: the format from the first bytes, the detector's record, the file's
// kind and the companions it needs.
#include <whichmodel/report.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>

#include "examine/answers.h"
#include "examine/examination.h"
#include "formats/tensor_table.h"
#include "formats/tensor_view.h"

namespace whichmodel {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnsupported = "detection not supported for .ckpt/.pt files";
constexpr std::string_view kNotAModelPath = "not a model file (.safetensors, .gguf, .ckpt or .pt)";
constexpr std::string_view kHeaderTooLarge = "header larger than 100 MiB";

// Reads the first bytes and puts the stream back where it was.
bool sniff(std::istream& in, Format& format) {
    const std::istream::pos_type start = in.tellg();
    std::array<unsigned char, kSniffBytes> head{};
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    format = sniffFormat(std::span(head.data(), static_cast<std::size_t>(in.gcount())));
    in.clear();
    if (start == std::istream::pos_type(-1)) return false;
    in.seekg(start);
    return static_cast<bool>(in);
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The bytes from the stream's position to its end; the position is kept.
std::uint64_t bytesLeft(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.clear();
    in.seekg(start);
    return start == std::istream::pos_type(-1) || end < start
               ? 0
               : static_cast<std::uint64_t>(end - start);
}

// The name the detector is given: the path itself where it ends in the suffix the detector
// knows for the format, else the path with that suffix added (a .SFT file, a GGUF file named
// .safetensors), so that the reader for the format is chosen.
std::string detectorName(const std::string& path, Format readAs) {
    if (readAs == Format::pytorch) {
        return path.ends_with(".ckpt") || path.ends_with(".pt") ? path : path + ".pt";
    }
    const std::string_view suffix = readAs == Format::gguf ? ".gguf" : ".safetensors";
    return path.ends_with(suffix) ? path : path + std::string(suffix);
}

}  // namespace

namespace detail {

std::string_view unreadableReason(Format nameFormat) {
    return nameFormat == Format::gguf ? "not a readable GGUF header"
                                      : "not a readable safetensors header";
}

void examineStream(std::istream& in, const std::string& name, const ExamineOptions& options,
                   FileReport& report) {
    const Format nameFormat = formatOfName(name);
    if (nameFormat == Format::unknown) {
        report.outcome = Outcome::not_a_model_path;
        report.reason = kNotAModelPath;
        return;
    }
    if (!sniff(in, report.format)) {
        report.outcome = Outcome::unreadable;
        report.reason = detail::unreadableReason(nameFormat);
        return;
    }
    // Header bytes say what they are; only where they show neither header does the name
    // decide. Pickles are never read, whatever they are named.
    const bool header = report.format == Format::safetensors || report.format == Format::gguf;
    const Format readAs = header ? report.format : nameFormat;
    const std::uint64_t fileBytes = bytesLeft(in);
    // Known whatever the header holds: a library's totals count every file's size.
    report.contents.fileBytes = fileBytes;
    // A safetensors header is read into views of its JSON where it can be; else the maps are
    // viewed.
    TensorShapeMap shapes;
    detail::TensorTable table;
    detail::HeaderTensors tensors;
    const std::string detectorPath = detectorName(name, readAs);
    report.record =
        readAs == Format::safetensors
            ? detail::detectSafetensors(in, detectorPath, tensors, shapes, &table,
                                        options.keepTensorNames, /*keepShapes=*/true)
            : detail::detectModel(in, detectorPath, shapes, &table, options.keepTensorNames);
    if (readAs == Format::pytorch) {
        report.outcome = Outcome::unsupported_format;
        report.reason = kUnsupported;
        return;
    }
    if (report.record.architectureName.empty()) {
        report.outcome = Outcome::unreadable;
        report.reason = detail::unreadableReason(readAs);
        if (table.headerTooLarge) {
            report.detail = kHeaderTooLarge;
        } else if (readAs == Format::safetensors && table.dataStart > fileBytes) {
            report.detail = "the file ends at byte " + thousands(fileBytes) + ", inside its " +
                            thousands(table.dataStart) + "-byte header";
        }
        return;
    }
    // The rules read shapes outermost first; a GGUF file stores them the other way round.
    if (readAs == Format::gguf) {
        for (auto& [name, shape] : shapes) std::reverse(shape.begin(), shape.end());
    }
    if (!tensors.fromJson) {
        tensors.shapes = detail::TensorView(shapes);
        tensors.table = detail::TableView(table);
    }
    detail::answerFromHeader(report, tensors.shapes, tensors.table, fileBytes,
                             readAs == Format::gguf, fileNameOf(name), options);
}

void fail(FileReport& report, Outcome outcome, std::string_view reason) noexcept {
    report.record = ModelDetectionResult();
    report.kind = FileKindResult();
    std::vector<CompanionNeed>().swap(report.companions);
    report.family = FamilyMatch();
    report.component = ComponentMatch();
    report.contents = Contents();
    std::vector<Fact>().swap(report.about);
    report.tensorCount = 0;
    report.shards = 0;
    report.detail.clear();
    report.outcome = outcome;
    report.reason = reason;
}

}  // namespace detail

std::string thousands(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string sizeText(std::uint64_t bytes) {
    constexpr std::pair<double, const char*> kUnits[] = {
        {1e12, " TB"}, {1e9, " GB"}, {1e6, " MB"}, {1e3, " KB"}};
    for (const auto& [scale, unit] : kUnits) {
        if (static_cast<double>(bytes) >= scale) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", static_cast<double>(bytes) / scale);
            std::string shown = text;
            if (shown.find('.') == std::string::npos && shown.size() < 3) shown += ".0";
            return shown + unit;
        }
    }
    return std::to_string(bytes) + " bytes";
}

std::string_view outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::read:
            return "read";
        case Outcome::unreadable:
            return "unreadable";
        case Outcome::incomplete:
            return "incomplete";
        case Outcome::unsupported_format:
            return "unsupported_format";
        case Outcome::not_a_model_path:
            return "not_a_model_path";
        case Outcome::not_a_regular_file:
            return "not_a_regular_file";
        case Outcome::not_found:
            return "not_found";
        case Outcome::out_of_memory:
            return "out_of_memory";
        case Outcome::needs_token:
            return "needs_token";
        case Outcome::token_refused:
            return "token_refused";
        case Outcome::fetch_failed:
            return "fetch_failed";
    }
    return "unreadable";
}

FileReport examine(std::istream& in, const std::string& path,
                   const ExamineOptions& options) noexcept {
    return detail::guarded(
        path, [&](FileReport& report) { detail::examineStream(in, path, options, report); });
}

FileReport examine(const std::string& path, const ExamineOptions& options) noexcept {
    return detail::guarded(path, [&](FileReport& report) {
        if (!hasModelSuffix(path)) {
            report.outcome = Outcome::not_a_model_path;
            report.reason = kNotAModelPath;
            return;
        }
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            report.outcome = Outcome::not_found;
            report.reason = "no such file";
            return;
        }
        if (!fs::is_regular_file(status)) {
            report.outcome = error ? Outcome::unreadable : Outcome::not_a_regular_file;
            report.reason =
                error ? detail::unreadableReason(formatOfName(path)) : "not a regular file";
            return;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            report.outcome = Outcome::unreadable;
            report.reason = detail::unreadableReason(formatOfName(path));
            return;
        }
        detail::examineStream(in, path, options, report);
    });
}

}  // namespace whichmodel
