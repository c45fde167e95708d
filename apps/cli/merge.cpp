#include "apps/cli/merge.hpp"

#include <iostream>

namespace orbisca::cli {

int merge_sweeps_main(int, const char* const*) {
  std::cerr << "orbisca-cli: --merge is not built yet\n";
  return 2;
}

}  // namespace orbisca::cli
