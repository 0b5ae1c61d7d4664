// A sharded model's index (*.safetensors.index.json), local or remote: every shard's header
// read, and the shards reported as one model.
#pragma once

#include <whichmodel/remote.h>

#include "io/http/transfer.h"

namespace whichmodel::examination {

// Reads the index at the location, then each shard it names (beside it, in name order), and
// fills the report of them as one model: the union of their tensors, the sum of their sizes,
// complete when every shard is, and `shards` their count. A shard that cannot be read or
// fetched is the report's answer, with the shard named in the detail.
void examineShardIndex(const std::string& location, const ExamineOptions& options,
                       const FetchOptions& fetch, io::ProgressTally& tally, FileReport& report);

}  // namespace whichmodel::examination
