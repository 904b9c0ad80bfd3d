#pragma once

// One running instance per user: an exclusive, non-blocking lock on a file in a folder that
// only this user can enter. The kernel drops the lock when the process ends, so a crash leaves
// nothing stale behind. In a shared temp folder another user could otherwise make (and hold)
// the lock file first and keep the program from starting.

#include <string>

namespace z9 {

// The user's private folder: $XDG_RUNTIME_DIR when it is a folder of ours that no one else may
// enter, else <temp>/z9tool-<uid> ($TMPDIR, else /tmp), made with mode 0700 when missing. Empty,
// with the reason in *why, when that folder is not ours alone (a link, another owner, or open
// to others): it is then not used at all.
std::string UserPrivateFolder(std::string* why = nullptr);

// A new folder with a unique name in the temp folder, mode 0700; empty when it cannot be made.
// For what must not wait on a folder that another user spoiled; the caller removes it.
std::string MakeUniquePrivateFolder(const std::string& prefix);

// The lock file for `name`: <UserPrivateFolder>/<name>.lock; empty (with the reason in *why)
// when there is no private folder.
std::string InstanceLockPath(const std::string& name, std::string* why = nullptr);

// Takes the lock for the rest of the process's life. false when another process holds it. An
// error opening the file counts as "not running", so the program still starts; so does a
// missing private folder, which is said on stderr, since then a second start is not stopped.
bool AcquireSingleInstance(const std::string& name = "Z9ToolIsRunning");

}  // namespace z9
