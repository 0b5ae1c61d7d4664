// Headers for the tests of the layers above the readers, made from fixtures as the readers
// make them from a file's bytes.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fixture_writer.h"
#include "formats/header.h"
#include "formats/readers.h"
#include "io/stream_source.h"

namespace test_headers {

// The header of a file of these bytes, read as its first bytes show (GGUF's magic, or a
// safetensors length field); `read` says whether the reader read it whole.
inline whichmodel::formats::Header fromBytes(const std::string& bytes, bool* read = nullptr) {
    std::istringstream in(bytes);
    whichmodel::io::StreamSource source(in);
    whichmodel::formats::Header header;
    const bool whole = bytes.starts_with("GGUF")
                           ? whichmodel::formats::readGguf(source, header)
                           : whichmodel::formats::readSafetensors(source, header);
    if (read) *read = whole;
    return header;
}

// A safetensors file of the layout, as the safetensors library writes it.
inline whichmodel::formats::Header safetensors(const fixture::Layout& layout) {
    bool read = false;
    whichmodel::formats::Header header = fromBytes(fixture::safetensorsHeader(layout), &read);
    EXPECT_TRUE(read);
    return header;
}

// A GGUF file.
inline whichmodel::formats::Header gguf(const fixture::GgufFile& file) {
    bool read = false;
    whichmodel::formats::Header header = fromBytes(fixture::ggufHeader(file), &read);
    EXPECT_TRUE(read);
    return header;
}

}  // namespace test_headers
