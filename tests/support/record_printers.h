// How GoogleTest prints the records in a failure message: field by field, by name, instead of
// as a dump of their bytes.
#pragma once

#include <whichmodel/model_detector.h>
#include <whichmodel/report.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace fixture::printing {

inline void quoted(std::ostream& out, const std::string& text) { out << '"' << text << '"'; }

inline void list(std::ostream& out, const std::vector<std::string>& items, std::size_t most) {
    out << '[';
    for (std::size_t i = 0; i < items.size() && i < most; ++i) {
        if (i) out << ", ";
        quoted(out, items[i]);
    }
    if (items.size() > most) out << ", ... " << items.size() << " in all";
    out << ']';
}

inline void map(std::ostream& out, const std::map<std::string, std::string>& entries) {
    out << '{';
    bool first = true;
    for (const auto& [key, value] : entries) {
        if (!first) out << ", ";
        first = false;
        quoted(out, key);
        out << ": ";
        quoted(out, value);
    }
    out << '}';
}

}  // namespace fixture::printing

inline void PrintTo(const ModelDetectionResult& r, std::ostream* out) {
    using namespace fixture::printing;
    *out << "{architecture " << static_cast<int>(r.architecture) << ", architectureName ";
    quoted(*out, r.architectureName);
    *out << ", textEncoderDim " << r.textEncoderDim << ", unetDim " << r.unetDim << ", isXL "
         << r.isXL << ", spareFlag " << r.spareFlag << ", needsVae " << r.needsVae << ", vaeFile ";
    quoted(*out, r.vaeFile);
    *out << ", vaeOptional " << r.vaeOptional << ", recommendedParams ";
    map(*out, r.recommendedParams);
    *out << ", metadata ";
    map(*out, r.metadata);
    *out << ", tensorNames ";
    list(*out, r.tensorNames, 8);
    *out << '}';
}

namespace whichmodel {

inline void PrintTo(Format format, std::ostream* out) { *out << formatName(format); }
inline void PrintTo(Outcome outcome, std::ostream* out) { *out << outcomeName(outcome); }
inline void PrintTo(FileKind kind, std::ostream* out) { *out << fileKindName(kind); }
inline void PrintTo(Reason reason, std::ostream* out) { *out << reasonName(reason); }

inline void PrintTo(const Detail& d, std::ostream* out) {
    *out << "{kind " << static_cast<int>(d.kind) << ", limit " << d.limit << ", fileBytes "
         << d.fileBytes << ", headerBytes " << d.headerBytes << ", tensorsRead " << d.tensorsRead
         << ", dataBytes " << d.dataBytes << ", dataOnDisk " << d.dataOnDisk << ", fetch {kind "
         << static_cast<int>(d.fetch.kind) << ", status " << d.fetch.status << ", message \""
         << d.fetch.message << "\"}, shard \"" << d.shard << "\"}";
}

inline void PrintTo(const FileKindResult& k, std::ostream* out) {
    using namespace fixture::printing;
    *out << '{' << fileKindName(k.kind) << ", base ";
    quoted(*out, k.base);
    *out << ", latentChannels " << k.latentChannels << ", encoder ";
    quoted(*out, k.encoder);
    *out << ", includes ";
    list(*out, k.includes, 8);
    *out << '}';
}

inline void PrintTo(const CompanionNeed& c, std::ostream* out) {
    *out << '{' << c.role << ", " << c.component << ", " << c.file
         << (c.optional ? ", optional}" : "}");
}

inline void PrintTo(const FileReport& r, std::ostream* out) {
    *out << "{path \"" << r.path << "\", " << outcomeName(r.outcome) << ", reason "
         << reasonName(r.reason) << ", detail ";
    PrintTo(r.detail, out);
    *out << ", format " << formatName(r.format) << ", record ";
    ::PrintTo(r.record, out);
    *out << ", tensorCount " << r.tensorCount << ", kind ";
    PrintTo(r.kind, out);
    *out << ", companions [";
    for (std::size_t i = 0; i < r.companions.size(); ++i) {
        if (i) *out << ", ";
        PrintTo(r.companions[i], out);
    }
    *out << "]}";
}

}  // namespace whichmodel
