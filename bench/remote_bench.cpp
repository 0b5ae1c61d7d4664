// remote_bench: the bytes and requests a remote file's header takes, against the loopback
// server: an SDXL checkpoint and a Flux diffusion model (safetensors), the Qwen-Image and a
// 150,000-token LLM GGUF, served with byte ranges, through a redirect to another host, and by
// a server that ignores Range. Prints a Markdown table.
#include <stdlib.h>
#include <whichmodel/remote.h>

#include <cstdio>
#include <iostream>

#include "fixture_writer.h"
#include "http_server.h"
#include "layouts/flux.h"
#include "layouts/other_image.h"
#include "layouts/stable_diffusion.h"
#include "layouts/text_encoders.h"
#include "temp_dir.h"

namespace {

struct Row {
    const char* what;
    std::string file;
    std::uint64_t header;  // bytes up to the tensor data
};

}  // namespace

int main() {
    setenv("no_proxy", "*", 1);
    const fixture::TempDir dir;
    const auto writeSafetensors = [&](const char* name, const fixture::Layout& layout) {
        fixture::writeSafetensorsFile(dir.path() / name, layout);
        return fixture::safetensorsHeader(layout).size();
    };
    const auto writeGguf = [&](const char* name, const fixture::GgufFile& file) {
        fixture::writeGgufFile(dir.path() / name, file);
        return fixture::ggufHeader(file).size();
    };
    const Row rows[] = {
        {"SDXL checkpoint", "sd_xl_base_1.0.safetensors",
         writeSafetensors("sd_xl_base_1.0.safetensors", fixture::layouts::sdxlBaseCheckpoint())},
        {"Flux diffusion model", "flux1-dev.safetensors",
         writeSafetensors("flux1-dev.safetensors", fixture::layouts::fluxDev())},
        {"Qwen-Image GGUF (1,933 tensors)", "qwen-image-Q4_K.gguf",
         writeGguf("qwen-image-Q4_K.gguf",
                   fixture::ggufFromLayout(fixture::layouts::qwenImage(), "qwen_image",
                                           fixture::kGgmlQ4_K, 14))},
        {"LLM GGUF (150,000 tokens)", "qwen2.5-vl-7b-Q4_K_M.gguf",
         writeGguf("qwen2.5-vl-7b-Q4_K_M.gguf", fixture::layouts::qwen25VlGguf(150'000))},
    };

    fixture::HttpServer hub;
    fixture::HttpServer storage("127.0.0.2");
    hub.serveFolder(dir.path());
    storage.serveFolder(dir.path());
    std::cout << "| file | header bytes | served as | requests | bytes received | received / "
                 "header | beyond the header |\n|---|---|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        hub.route("/redirect/" + row.file, fixture::redirectTo(storage.url("/" + row.file)));
        hub.route("/whole/" + row.file,
                  fixture::serveFile(dir.path() / row.file, fixture::Serve::ignore_ranges));
        const std::pair<const char*, std::string> ways[] = {
            {"byte ranges", "/" + row.file},
            {"redirect to another host", "/redirect/" + row.file},
            {"Range ignored", "/whole/" + row.file},
        };
        for (const auto& [way, target] : ways) {
            hub.clearLog();
            storage.clearLog();
            whichmodel::FetchOptions fetch;
            std::uint64_t received = 0;
            fetch.progress = [&](const whichmodel::FetchProgress& p) {
                if (p.done) received = p.bytes;
            };
            const whichmodel::FileReport report =
                whichmodel::examineLocation(hub.url(target), {}, fetch);
            if (report.outcome != whichmodel::Outcome::read) {
                std::cerr << row.file << " " << way << ": " << whichmodel::reasonName(report.reason)
                          << "\n";
                return 1;
            }
            const std::size_t requests = hub.requests().size() + storage.requests().size();
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.3f", double(received) / double(row.header));
            std::cout << "| " << row.what << " | " << row.header << " | " << way << " | "
                      << requests << " | " << received << " | " << ratio << " | "
                      << (received > row.header ? received - row.header : 0) << " |\n";
        }
    }
    return 0;
}
