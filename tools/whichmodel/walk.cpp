#include "walk.h"

#include <whichmodel/format.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

void walkFolder(const fs::path& folder, Survey& survey) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        survey.problems.push_back(folder.string() + ": cannot read folder: " + error.message());
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        // Real folders only: a link to a folder could lead back up the tree.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            walkFolder(path, survey);
            continue;
        }
        if (!whichmodel::hasModelSuffix(path.filename().string())) continue;
        const fs::file_status status = fs::status(path, error);  // follows links to files
        if (error) {
            survey.problems.push_back(path.string() + ": " + error.message());
        } else if (fs::is_regular_file(status)) {
            survey.files.push_back(path.string());
        } else if (!fs::is_directory(status)) {
            survey.notes.push_back(path.string() + ": not a regular file, passed over");
        }
    }
    if (error) {
        survey.problems.push_back(folder.string() + ": cannot read folder: " + error.message());
    }
}

}  // namespace

Survey surveyPaths(const std::vector<std::string>& paths) {
    Survey survey;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            survey.problems.push_back(path + ": no such file or folder");
        } else if (error) {
            survey.problems.push_back(path + ": " + error.message());
        } else if (fs::is_directory(status)) {
            walkFolder(path, survey);
        } else if (fs::is_regular_file(status)) {
            survey.files.push_back(path);
        } else {
            survey.problems.push_back(path + ": not a regular file");
        }
    }
    std::sort(survey.files.begin(), survey.files.end());
    survey.files.erase(std::unique(survey.files.begin(), survey.files.end()), survey.files.end());
    return survey;
}
