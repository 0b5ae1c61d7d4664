// Opening model files for the readers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

// Opens the path for binary reading only when it names a regular file (directly or through
// symbolic links): opening a FIFO or a device would block or read without end.
inline bool openRegularFile(const std::string& path, std::ifstream& in) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    in.open(path, std::ios::binary);
    return in.is_open();
}
