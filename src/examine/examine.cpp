// One FileReport per file: the format from the first bytes, the reader for that format, the
// detector's record, the file's kind and the companions it needs.
#include <whichmodel/report.h>

#include <array>
#include <cstdio>

#include "base/text.h"
#include "detector/record.h"
#include "examine/answers.h"
#include "examine/examination.h"
#include "formats/readers.h"
#include "io/file_source.h"
#include "io/stream_source.h"

namespace whichmodel {

namespace {

constexpr std::string_view kUnsupported = "detection not supported for .ckpt/.pt files";
constexpr std::string_view kNotAModelPath = "not a model file (.safetensors, .gguf, .ckpt or .pt)";
constexpr std::string_view kHeaderTooLarge = "header larger than 100 MiB";

// The format the source's first bytes show.
Format sniff(io::Source& source) {
    std::array<char, kSniffBytes> head{};
    const std::size_t got = source.read(0, head);
    return sniffFormat(std::span(reinterpret_cast<const unsigned char*>(head.data()), got));
}

}  // namespace

namespace examination {

std::string_view unreadableReason(Format nameFormat) {
    return nameFormat == Format::gguf ? "not a readable GGUF header"
                                      : "not a readable safetensors header";
}

void examineSource(io::Source& source, const std::string& name, const ExamineOptions& options,
                   FileReport& report) {
    const Format nameFormat = formatOfName(name);
    if (nameFormat == Format::unknown) {
        report.outcome = Outcome::not_a_model_path;
        report.reason = kNotAModelPath;
        return;
    }
    report.format = sniff(source);
    // Header bytes say what they are; only where they show neither header does the name
    // decide. Pickles are never read, whatever they are named.
    const bool header = report.format == Format::safetensors || report.format == Format::gguf;
    const Format readAs = header ? report.format : nameFormat;
    const std::uint64_t fileBytes = source.size().value_or(0);
    // Known whatever the header holds: a library's totals count every file's size.
    report.contents.fileBytes = fileBytes;
    if (readAs == Format::pytorch) {
        report.record = detector::pickleRecord();
        report.outcome = Outcome::unsupported_format;
        report.reason = kUnsupported;
        return;
    }
    formats::Header read;
    const bool headerRead = readAs == Format::gguf ? formats::readGguf(source, read)
                                                   : formats::readSafetensors(source, read);
    if (!headerRead) {
        // The record keeps what the reader read of the metadata before it stopped.
        report.record.metadata = detector::recordMetadata(std::move(read.metadata));
        report.outcome = Outcome::unreadable;
        report.reason = unreadableReason(readAs);
        if (read.tooLarge) {
            report.detail = kHeaderTooLarge;
        } else if (readAs == Format::safetensors && read.dataStart > fileBytes) {
            report.detail = "the file ends at byte " + thousands(fileBytes) + ", inside its " +
                            thousands(read.dataStart) + "-byte header";
        }
        return;
    }
    report.record = detector::recordOf(read, name, options.keepTensorNames);
    answerFromHeader(report, read, fileBytes, fileNameOf(name), options);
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

}  // namespace examination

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
    return examination::guarded(path, [&](FileReport& report) {
        io::StreamSource source(in);
        examination::examineSource(source, path, options, report);
    });
}

FileReport examine(const std::string& path, const ExamineOptions& options) noexcept {
    return examination::guarded(path, [&](FileReport& report) {
        if (!hasModelSuffix(path)) {
            report.outcome = Outcome::not_a_model_path;
            report.reason = kNotAModelPath;
            return;
        }
        io::FileSource source(path);
        switch (source.fault()) {
            case io::FileSource::Fault::none:
                return examination::examineSource(source, path, options, report);
            case io::FileSource::Fault::not_found:
                report.outcome = Outcome::not_found;
                report.reason = "no such file";
                return;
            case io::FileSource::Fault::not_a_regular_file:
                report.outcome = Outcome::not_a_regular_file;
                report.reason = "not a regular file";
                return;
            case io::FileSource::Fault::unreadable:
                report.outcome = Outcome::unreadable;
                report.reason = examination::unreadableReason(formatOfName(path));
                return;
        }
    });
}

}  // namespace whichmodel
