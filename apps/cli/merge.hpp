// orbisca-cli --merge: the shards of one sweep (--shard K/N, one file each)
// back in the order of their points, byte for byte the output of the whole
// sweep run at once.
#pragma once

namespace orbisca::cli {

// The merge of the files named in args[0 ... count - 1] (options first);
// returns the exit status.
int merge_sweeps_main(int count, const char* const* args);

}  // namespace orbisca::cli
