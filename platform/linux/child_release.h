#pragma once

// Descriptors that hold a lock for this process (the claim, an exclusive
// serial port) and must not go on holding it in a child made by fork(): the
// child shares the lock with the parent, and would keep others out after
// the parent has let go. In the child each such descriptor is pointed at
// /dev/null as it starts, so its number stays valid and the lock stays the
// parent's alone; fork() returns in the parent once the child has done so.
// exec() closes them anyway (they are O_CLOEXEC).

namespace platform {

void ReleaseInForkedChild(int descriptor);
// Called before the descriptor is closed.
void StopReleasingInForkedChild(int descriptor);

}  // namespace platform
