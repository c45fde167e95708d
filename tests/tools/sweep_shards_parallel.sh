#!/bin/sh
# The shard-and-merge path of docs/user-guide.md, run locally with GNU
# parallel: a sweep cut into 4 shards run as 4 jobs, merged with
# tools/merge-sweeps, is byte for byte the sweep run whole.  Skipped (status
# 77) without GNU parallel.
#   sweep_shards_parallel.sh ORBISCA-CLI SOURCE-DIR
set -eu
cli=$1
root=$2
command -v parallel > /dev/null || { echo "GNU parallel is not installed (Debian: parallel): skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
sweep="--radius 2 --focal 1 --mp 4 --sweep wavelength 0.4:0.6:13 --at 180"
"$cli" $sweep --output whole.csv
parallel --will-cite "'$cli' $sweep --jobs 1 --shard {}/4 --output shard-{}.csv" ::: 1 2 3 4
ORBISCA_CLI=$cli "$root/tools/merge-sweeps" shard-*.csv > merged.csv
cmp whole.csv merged.csv
echo "4 shards through GNU parallel merge into the whole sweep"
