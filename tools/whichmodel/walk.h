// Finds the model files under the paths a user names.
#pragma once

#include <string>
#include <vector>

struct Survey {
    std::vector<std::string> files;     // model files to examine, sorted by path, once each
    std::vector<std::string> problems;  // paths that could not be examined, with the reason
    std::vector<std::string> notes;     // entries passed over on purpose
};

// Each path is a file or a folder; folders are walked recursively for model file names.
// Symbolic links to folders are not followed, and only regular files are listed.
Survey surveyPaths(const std::vector<std::string>& paths);
