// make_bench_folder: writes COUNT header-only SDXL checkpoints (about 2,500 tensors and
// 365 KB of header each) into FOLDER, for timing whole-folder runs.
#include <iostream>
#include <string>

#include "fixture_writer.h"
#include "layouts/stable_diffusion.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_bench_folder FOLDER COUNT\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::stoi(argv[2]);
    fixture::Layout layout = fixture::layouts::sdxlBaseCheckpoint();
    for (int i = 0; i < count; ++i) {
        layout.metadata = {{"modelspec.title", "merge " + std::to_string(i)}};
        fixture::writeFile(folder / ("sdxl_" + std::to_string(i) + ".safetensors"),
                           fixture::safetensorsHeader(layout));
    }
    return 0;
}
