// Resources the tests of a run share (vesk::shared<T>()): each is made once,
// on first use, and destroyed when the run ends. The list of them is
// process-wide state by nature.
#pragma once

namespace vesk::rt {

/// Keeps `destroy(object)` to be called by destroy_shared_resources.
void keep_shared_resource(void (*destroy)(void*), void* object);

/// Destroys the kept resources, the last made first, and forgets them. The
/// runner calls it once no test runs any more.
void destroy_shared_resources();

}  // namespace vesk::rt
