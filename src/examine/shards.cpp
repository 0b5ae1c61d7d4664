// A sharded model's index, local or remote: its shards' headers read and reported as one model.
#include "examine/shards.h"

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "examine/answers.h"
#include "examine/examination.h"
#include "io/locations.h"
#include "io/source.h"
#include "formats/tensor_table.h"

namespace whichmodel::detail {

namespace {

namespace fs = std::filesystem;

// An index lists every tensor once: a few MB for the largest models.
constexpr std::uint64_t kMostIndexBytes = 64 * 1024 * 1024;
constexpr std::uint64_t kFirstIndexBytes = 64 * 1024;
constexpr std::string_view kIndexSuffix = ".index.json";
constexpr std::string_view kUnreadableIndex = "not a readable shard index";

// The shard file names the index's weight_map gives, sorted and each once; empty when the
// index cannot be read. A name that is not a .safetensors file beside the index makes the
// whole index unreadable: it would reach outside its folder.
std::set<std::string> shardNames(const std::string& text, bool& outside) {
    std::set<std::string> names;
    const nlohmann::json index = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!index.is_object() || !index.contains("weight_map")) return names;
    const nlohmann::json& map = index["weight_map"];
    if (!map.is_object()) return names;
    for (const auto& [tensor, file] : map.items()) {
        if (!file.is_string()) return {};
        const std::string& name = file.get_ref<const std::string&>();
        if (name.find_first_of("/\\") != std::string::npos || name.empty() || name[0] == '.' ||
            formatOfName(name) != Format::safetensors) {
            outside = true;
            return {};
        }
        names.insert(name);
    }
    return names;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// One model of the shards read so far: their maps merged, the first shard's entries kept
// where two give the same name, and each shard's data placed after the files before it.
struct Merged {
    MetadataMap metadata;
    TensorShapeMap shapes;
    TensorTable table;
    std::uint64_t fileBytes = 0;
    std::string incomplete;  // what the first incomplete shard lacks

    void add(const std::string& name, MetadataMap& metadata, TensorShapeMap& shapes,
             TensorTable& table, std::uint64_t size) {
        Contents contents;
        contents.fileBytes = size;
        bool complete = true;
        for (auto& [tensor, data] : table.tensors) {
            contents.dataBytes += data.end > data.begin ? data.end - data.begin : 0;
            complete = complete && data.end <= size;
            data.begin = saturatingAdd(data.begin, fileBytes);
            data.end = saturatingAdd(data.end, fileBytes);
        }
        if (!complete && incomplete.empty()) {
            incomplete = "shard " + name + ": " +
                         incompleteDetail(TableView(table), contents, shapes.size());
        }
        this->metadata.merge(metadata);
        this->shapes.merge(shapes);
        this->table.tensors.merge(table.tensors);
        fileBytes = saturatingAdd(fileBytes, size);
    }
};

std::string_view fileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of('/');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

void examineShardIndex(const std::string& location, const ExamineOptions& options,
                       const FetchOptions& fetch, ProgressTally& tally, FileReport& report) {
    const bool remote = isRemote(location);
    const std::string url = remote ? resolveUrl(location) : std::string();
    if (remote && url.empty()) return failFetch(report, FetchFault::bad_url, "");
    const auto open = [&](const std::string& name, std::uint64_t firstBytes) {
        if (remote) {
            return std::make_unique<Source>(name.empty() ? url : siblingUrl(url, name), firstBytes,
                                            fetch, tally);
        }
        return std::make_unique<Source>(
            name.empty() ? location : (fs::path(location).parent_path() / name).string());
    };
    const auto cannotOpen = [&](const Source& source, const std::string& what) {
        if (remote) {
            return failFetch(report, source.fault(),
                             what.empty() ? source.detail() : what + ": " + source.detail());
        }
        std::error_code error;
        const fs::path path =
            what.empty() ? fs::path(location) : fs::path(location).parent_path() / what;
        const bool missing = fs::status(path, error).type() == fs::file_type::not_found;
        fail(report, missing ? Outcome::not_found : Outcome::unreadable,
             missing ? "no such file" : kUnreadableIndex);
        report.detail = what;
    };

    const std::unique_ptr<Source> index = open("", kFirstIndexBytes);
    if (!index->good()) return cannotOpen(*index, "");
    if (index->size() > kMostIndexBytes) {
        return failFetch(report, FetchFault::too_large,
                         "more than " + std::to_string(kMostIndexBytes) + " bytes");
    }
    std::string text(index->size(), '\0');
    index->stream().read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!index->good()) return cannotOpen(*index, "");
    bool outside = false;
    const std::set<std::string> names =
        static_cast<std::uint64_t>(index->stream().gcount()) == text.size()
            ? shardNames(text, outside)
            : std::set<std::string>();
    report.format = Format::safetensors;
    if (names.empty()) {
        fail(report, Outcome::unreadable, kUnreadableIndex);
        if (outside) report.detail = "it names a shard that is not a .safetensors file beside it";
        return;
    }

    Merged merged;
    for (const std::string& name : names) {
        const std::unique_ptr<Source> shard = open(name, kSniffBytes);
        if (!shard->good()) return cannotOpen(*shard, "shard " + name);
        MetadataMap metadata;
        TensorShapeMap shapes;
        TensorTable table;
        const bool read = readSafetensorsHeader(shard->stream(), metadata, shapes, &table);
        if (!shard->good()) return cannotOpen(*shard, "shard " + name);
        if (!read) {
            fail(report, Outcome::unreadable, unreadableReason(Format::safetensors));
            report.detail = "shard " + name;
            return;
        }
        merged.add(name, metadata, shapes, table, shard->size());
    }

    // The model is named as its index is, without ".index.json": "model.safetensors".
    std::string name = remote ? nameOfUrl(url) : location;
    name.resize(name.size() - kIndexSuffix.size());
    merged.table.tensorInfosWhole = true;
    report.record = recordFromHeader(name, std::move(merged.metadata), merged.shapes);
    answerFromHeader(report, merged.shapes, merged.table, merged.fileBytes, /*gguf=*/false,
                     fileNameOf(name), options);
    report.shards = names.size();
    if (!merged.incomplete.empty()) {
        report.outcome = Outcome::incomplete;
        report.reason = kIncomplete;
        report.contents.complete = false;
        report.detail = std::move(merged.incomplete);
    }
}

}  // namespace whichmodel::detail
