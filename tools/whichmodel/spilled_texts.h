// Texts put aside until the end of a run: in an unnamed temporary file, so that a run over
// many large headers holds none of their renderings in memory; in memory where the file
// cannot be made or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class SpilledTexts {
  public:
    SpilledTexts();
    ~SpilledTexts();
    SpilledTexts(const SpilledTexts&) = delete;
    SpilledTexts& operator=(const SpilledTexts&) = delete;

    // Puts the text aside; its number, from 0.
    std::size_t put(std::string text);
    // The text put aside under `index`, read back; empty when it cannot be read.
    std::string take(std::size_t index);

  private:
    struct Place {
        std::uint64_t offset = 0;
        std::size_t size = 0;
        std::string kept;  // the text itself, where it could not go to the file
        bool inFile = false;
    };
    std::FILE* file_ = nullptr;
    std::uint64_t end_ = 0;
    std::vector<Place> places_;
};
