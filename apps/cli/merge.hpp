// orbisca-cli --merge: the shards of one sweep (--shard K/N, one file each)
// back in the order of their points, byte for byte the output of the whole
// sweep run at once.
#pragma once

namespace orbisca::cli {

// orbisca-cli --merge with the arguments after it, args[0 ... count - 1]
// (--output FILE and the shards' file names); returns the exit status.
int merge_sweeps_main(int count, const char* const* args);

}  // namespace orbisca::cli
