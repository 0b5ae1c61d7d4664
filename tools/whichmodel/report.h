// How whichmodel shows what it found: text for a person, JSON Lines, or generator arguments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "model_detector.h"

struct ExaminedFile {
    std::string path;
    ModelDetectionResult result;
};

// Why a file has no family, for a file whose header could not be read; empty otherwise.
std::string unreadableReason(const ExaminedFile& file);

// A file counts as recognised when the detector named a family.
bool recognised(const ModelDetectionResult& result);

// The generator's options for the file's companions: the VAE first, then each required
// file with the flag that takes it ("--vae ae.safetensors --clip-l clip_l.safetensors").
std::string generatorArgs(const ModelDetectionResult& result);

void printText(std::ostream& out, const std::vector<ExaminedFile>& files, bool colour);
void printJsonLines(std::ostream& out, const std::vector<ExaminedFile>& files, bool tensors);
void printArgs(std::ostream& out, const std::vector<ExaminedFile>& files);
