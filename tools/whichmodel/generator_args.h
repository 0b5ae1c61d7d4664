// A generator's arguments for a model file, as a command a shell runs when pasted: the model
// with the option its kind loads with, every companion where the scan has it, and the
// family's settings. Or, for ComfyUI, the loader nodes and folders a file takes.
#pragma once

#include <whichmodel/library.h>
#include <whichmodel/report.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class Generator {
    sd_cli,    // stable-diffusion.cpp's sd-cli, its options as its documentation spells them
    detector,  // the options the detector's record names
    comfyui,   // ComfyUI's loader nodes and model folders
};

// "sd-cli", "detector" or "comfyui".
std::optional<Generator> generatorNamed(std::string_view name);

struct GeneratorArgs {
    std::string line;  // the command or the loaders; empty when the file takes none
    // Why there is no line, for a person: "a LoRA is applied to a model, not run alone".
    std::string reason;
    // Companions the scan does not have, whose usual names stand in the line instead.
    std::vector<std::string> notes;
};

GeneratorArgs generatorArgs(const whichmodel::FileReport& report,
                            const whichmodel::Library& library, Generator generator);

// The text as one word of a POSIX shell: as it is when only safe characters make it up,
// otherwise in single quotes, each single quote inside written '\''; a text with control
// bytes or bytes that are not UTF-8 in the $'...' form of shownName.
std::string shellQuoted(std::string_view text);
