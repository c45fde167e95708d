#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "lens/run_state.hpp"

namespace orbisca::detail {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
}

void* allocate_table_storage(std::size_t bytes) {
  const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
  void* storage = std::aligned_alloc(huge_page, rounded);
  if (storage == nullptr) throw std::bad_alloc();
  madvise(storage, rounded, MADV_HUGEPAGE);  // advice only: without it the run is the same, a little slower
  return storage;
}

void release_table_storage(void* storage) { std::free(storage); }

}  // namespace orbisca::detail
