// A line format for classifier inputs, so that seeds can be written from real layouts and the
// fuzzer can recombine real names:
//   T <name> <dim> <dim> ...   a tensor
//   M <key>=<value>            a metadata entry
//   F <file name>              the file name
#pragma once

#include <whichmodel/model_detector.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

struct ClassifierInput {
    TensorShapeMap shapes;
    MetadataMap metadata;
    std::string fileName;
};

inline ClassifierInput decodeClassifierInput(const std::string& text) {
    ClassifierInput input;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2 || line[1] != ' ') continue;
        const std::string rest = line.substr(2);
        if (line[0] == 'T') {
            std::istringstream fields(rest);
            std::string name, dim;
            fields >> name;
            std::vector<std::int64_t>& dims = input.shapes[name];
            while (fields >> dim) dims.push_back(std::strtoll(dim.c_str(), nullptr, 10));
        } else if (line[0] == 'M') {
            const auto equals = rest.find('=');
            if (equals != std::string::npos) {
                input.metadata[rest.substr(0, equals)] = rest.substr(equals + 1);
            }
        } else if (line[0] == 'F') {
            input.fileName = rest;
        }
    }
    return input;
}
