#pragma once

// One running instance per user: an exclusive, non-blocking lock on a file in the user's
// runtime folder. The kernel drops the lock when the process ends, so a crash leaves nothing
// stale behind.

#include <string>

namespace z9 {

// The lock file for `name`: $XDG_RUNTIME_DIR/<name>.lock, else the temp folder with the user
// id in the name.
std::string InstanceLockPath(const std::string& name);

// Takes the lock for the rest of the process's life. false when another process holds it; an
// error opening the file counts as "not running", so the program still starts.
bool AcquireSingleInstance(const std::string& name = "Z9ToolIsRunning");

}  // namespace z9
