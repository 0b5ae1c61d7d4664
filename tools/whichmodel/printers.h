// How whichmodel shows what it found: text for a person, JSON Lines, or generator arguments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <whichmodel/file_kind.h>
#include <whichmodel/model_detector.h>

using whichmodel::FileKind;
using whichmodel::FileKindResult;

struct ExaminedFile {
    std::string path;
    ModelDetectionResult result;  // its tensor names are kept only when they are to be shown
    std::size_t tensorCount = 0;
    FileKindResult kind;
};

// Why a file has no family, for a file whose header could not be read; empty otherwise.
std::string unreadableReason(const ExaminedFile& file);

// A file counts as recognised when its kind is known.
bool recognised(const ExaminedFile& file);

// The generator's options for the companions a denoiser needs and does not hold: the VAE
// first, then each required file with the flag that takes it ("--vae ae.safetensors
// --clip-l clip_l.safetensors"). Empty for every other kind of file.
std::string generatorArgs(const ExaminedFile& file);

void printText(std::ostream& out, const std::vector<ExaminedFile>& files, bool colour);
void printJsonLines(std::ostream& out, const std::vector<ExaminedFile>& files, bool tensors);
void printArgs(std::ostream& out, const std::vector<ExaminedFile>& files);
