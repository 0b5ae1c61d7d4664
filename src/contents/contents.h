// What a file holds, from its header: precision, parameters, sizes, completeness, and the
// facts its metadata carries.
#pragma once

#include <whichmodel/report.h>

#include "formats/header.h"

namespace whichmodel::contents {

// The contents of a file whose header was read; `fileBytes` is the file's size.
Contents summarizeContents(const formats::Header& header, std::uint64_t fileBytes);

// The metadata facts a person asks for, by name, in a fixed order; only those present.
std::vector<Fact> aboutFacts(const formats::Header& header);

}  // namespace whichmodel::contents
