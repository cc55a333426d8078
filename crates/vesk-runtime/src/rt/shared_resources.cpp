// The resources the tests of a run share, destroyed in the reverse order of
// their making, so one made with the help of another goes first.
#include "rt/shared_resources.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace vesk::rt {
namespace {

struct Kept {
  void (*destroy)(void*);
  void* object;
};

struct SharedResources {
  std::mutex mutex;
  std::vector<Kept> kept;
};

// Made on first use: resources may be made by tests of any translation unit.
SharedResources& shared_resources() {
  static SharedResources resources;
  return resources;
}

}  // namespace

void keep_shared_resource(void (*destroy)(void*), void* object) {
  SharedResources& resources = shared_resources();
  const std::lock_guard lock(resources.mutex);
  resources.kept.push_back({destroy, object});
}

void destroy_shared_resources() {
  std::vector<Kept> kept;
  {
    SharedResources& resources = shared_resources();
    const std::lock_guard lock(resources.mutex);
    kept = std::exchange(resources.kept, {});
  }
  // Outside the lock: a destructor may print, fail, or even ask for another
  // resource.
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) it->destroy(it->object);
}

}  // namespace vesk::rt
