#pragma once

// One running instance per user: an exclusive, non-blocking lock on a file in a folder that
// only this user can enter. The kernel drops the lock when the process ends, so a crash leaves
// nothing stale behind. In a shared temp folder another user could otherwise make (and hold)
// the lock file first and keep the program from starting, or, by taking the folder's name,
// keep it from checking at all; the folder in the user's data is the way around that.
//
// Beside the lock, a doorbell: the running instance listens on a local socket in the same
// folder, and a second start rings it so that the first comes to the front. The lock alone
// decides whether an instance runs; the socket only carries the ring.
//
// On Windows the lock is the named mutex "Z9ToolIsRunning" of the user's session and the
// doorbell a named pipe (single_instance_win32.cpp); the POSIX parts are single_instance_posix.cpp.

#include <functional>
#include <string>

class QLocalServer;
class QObject;

namespace z9 {

// The user's private folder: $XDG_RUNTIME_DIR when it is a folder of ours that no one else may
// enter, else <temp>/z9tool-<uid> ($TMPDIR, else /tmp), made with mode 0700 when missing. Empty,
// with the reason in *why, when that folder is not ours alone (a link, another owner, or open
// to others): it is then not used at all.
std::string UserPrivateFolder(std::string* why = nullptr);

// A new folder with a unique name in the temp folder, mode 0700; empty when it cannot be made.
// For what must not wait on a folder that another user spoiled; the caller removes it.
std::string MakeUniquePrivateFolder(const std::string& prefix);

// The lock file for `name`: <folder>/<name>.lock, where the folder is the UserPrivateFolder,
// unless another user took its name in the temp folder: then (and on every later start, so
// that an instance there is still found) <UserDataFolder>/run-<host name>, made with mode 0700,
// a folder no other user can make first. Empty (with the reason in *why) when neither is there.
std::string InstanceLockPath(const std::string& name, std::string* why = nullptr);

// Takes the lock for the rest of the process's life. false when another process holds it. An
// error opening the file counts as "not running", so the program still starts; so does a
// missing private folder, which is said on stderr, since then a second start is not stopped.
bool AcquireSingleInstance(const std::string& name = "Z9ToolIsRunning");

// The doorbell's socket for `name`: <name>.bell beside the lock (see InstanceLockPath); empty
// (with the reason in *why) when there is no private folder.
std::string InstanceBellPath(const std::string& name, std::string* why = nullptr);

// For the instance that holds the lock (call it only then: a stale socket left by a crash is
// removed first). `ring` runs in the caller's thread, from its event loop, once per ring. The
// server belongs to `parent`; nullptr when it cannot listen (the program runs on, unringable).
QLocalServer* ListenForRings(std::function<void()> ring, QObject* parent,
                             const std::string& name = "Z9ToolIsRunning");
// The same, with the file a second start was given (`z9tool FILE`, UTF-8; empty for none).
QLocalServer* ListenForRings(std::function<void(const std::string& file)> ring, QObject* parent,
                             const std::string& name = "Z9ToolIsRunning");

// For a second start: rings the running instance. false when nothing listened or the ring was
// not taken within timeoutMs. Needs no event loop.
// `file` (an absolute path, UTF-8) goes with the ring, for the running instance to open.
bool RingRunningInstance(const std::string& name = "Z9ToolIsRunning", int timeoutMs = 2000,
                         const std::string& file = {});

}  // namespace z9
