#include <sys/mman.h>

#include <array>
#include <cstdlib>
#include <new>

#include "lens/run_state.hpp"

namespace orbisca::detail {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t rounded(std::size_t bytes) { return (bytes + huge_page - 1) / huge_page * huge_page; }

// The blocks a thread released, kept for its next run: a thread that computes
// one point after another (a sweep) then faults its pages in once, not once
// per point.  A run holds three blocks (its state and two tables); the cache
// holds as many, and frees them when the thread ends.
class released_blocks {
 public:
  ~released_blocks() {
    for (const block& b : blocks_)
      if (b.storage != nullptr) std::free(b.storage);
  }
  void* take(std::size_t size) {
    for (block& b : blocks_) {
      if (b.storage != nullptr && b.size == size) {
        void* storage = b.storage;
        b = {};
        return storage;
      }
    }
    return nullptr;
  }
  bool keep(void* storage, std::size_t size) {
    for (block& b : blocks_) {
      if (b.storage == nullptr) {
        b = {storage, size};
        return true;
      }
    }
    return false;
  }

 private:
  struct block {
    void* storage = nullptr;
    std::size_t size = 0;
  };
  std::array<block, 3> blocks_{};
};

thread_local released_blocks released;

}  // namespace

void* allocate_table_storage(std::size_t bytes) {
  const std::size_t size = rounded(bytes);
  if (void* storage = released.take(size)) return storage;
  void* storage = std::aligned_alloc(huge_page, size);
  if (storage == nullptr) throw std::bad_alloc();
  madvise(storage, size, MADV_HUGEPAGE);  // advice only: without it the run is the same, a little slower
  return storage;
}

void release_table_storage(void* storage, std::size_t bytes) {
  if (!released.keep(storage, rounded(bytes))) std::free(storage);
}

}  // namespace orbisca::detail
