#pragma once

// The desktop program is a window program on Windows (no console window of its own opens when
// it is started from the desktop). Its few console lines (--help, --version, start-up errors)
// must still reach the console or pipe it was started from.

namespace z9::qt {

// Connects stdout and stderr to the parent's console when they lead nowhere; keeps them where
// they were redirected to. Does nothing on POSIX systems.
#ifdef _WIN32
void UseParentConsole();
#else
inline void UseParentConsole() {}
#endif

}  // namespace z9::qt
