#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>

class QCoreApplication;

// What the program needs of the operating system beyond Qt, with one side for POSIX
// (os/posix) and one for Windows (os/win). The file lock is OsFileLock (os/FileLock.h).
namespace Os {

// The logged-on user, short enough for a file or pipe name: the user id on POSIX, the user
// name on Windows.
QString userId();

// How many names (hard links) the file has in its file system; 1 when that cannot be told.
int hardLinkCount(const QString& path);

// The user's own folder for runtime files (locks, sockets): XDG_RUNTIME_DIR where there is one,
// the temporary folder otherwise (per user on Windows).
QString runtimeDir();

// The name a local server listens on: a socket file in `dir` on POSIX (the user's own folder
// rather than the shared temporary one), a named pipe on Windows.
QString localServerName(const QString& dir, const QString& name);

// True when the stream is a terminal that shows colour escapes (on Windows the console's
// escape processing is switched on for it first).
bool isColourTerminal(FILE* stream);

// Cuts both directions of a connected socket at once, without closing it (its owner, libcurl,
// closes it). `socketHandle` is the descriptor on POSIX, the SOCKET handle on Windows.
void shutdownSocket(std::intptr_t socketHandle);

// A request to stop (SIGTERM or SIGINT on POSIX; Ctrl+C, Ctrl+Break or closing the console on
// Windows) ends the application's event loops once an event loop runs again, that is after a
// running check: the main loop, and a message box's own loop before the main one has started.
void quitOnStopRequest(QCoreApplication& app);

// A request to stop has come since quitOnStopRequest. A start-up that has not reached its
// event loop yet asks this after each long step or box: a request answered by a box's loop would
// otherwise be lost, and the main loop started after it would run on.
bool stopRequested();

// True when the stream is a terminal (a person reads it, not a file or a pipe).
bool isTerminal(FILE* stream);

// Shows or hides what is typed on the terminal of stream (a password being typed). False when
// stream is no terminal or its echo cannot be changed.
bool setTerminalEcho(FILE* stream, bool on);

// Gives the open file fd the owner and group of the file at original, when that file exists and
// this process may (root may; anybody else keeps their own). A file an administrator gave to the
// service's user stays the service's when root writes a new version of it. False only when the
// change was refused.
bool keepOwner(int fd, const QString& original);

// Asks for a large block of memory that is about to be filled to be backed by the kernel's large
// pages where it has them (fewer faults when a document of many megabytes is written); a hint
// only, nothing where the system offers no such thing.
void adviseHugePages(void* start, std::size_t bytes);

// Reads the system's time zone once for the life of the process. On POSIX, when TZ is not set,
// the C library otherwise checks the zone file again at every conversion to local time (a
// file system call each time a clock is read, several per mail); TZ is then set to that same
// file, so nothing else changes. A zone changed while the program runs takes effect at its next
// start. Nothing to do on Windows.
void readTimeZoneOnce();

}  // namespace Os
