#pragma once

// Qt's database drivers write some messages of their own to standard error. After a database
// server restart, every statement the program kept compiled on the dead connection is let go,
// and the PostgreSQL driver says "Unable to free statement: no connection to the server" for
// each: dozens of lines in English where the program's own line already says that the
// connection was lost or made again.
//
// While a DriverNoiseGuard lives on a thread (every call into the data module holds one), such
// lines of that thread are dropped; every other message, and every message of other threads,
// goes on to the handler that was there before.
class DriverNoiseGuard {
public:
    DriverNoiseGuard();
    ~DriverNoiseGuard();
    DriverNoiseGuard(const DriverNoiseGuard&) = delete;
    DriverNoiseGuard& operator=(const DriverNoiseGuard&) = delete;

    // True when the driver's message is one of those the guard drops.
    static bool isNoise(const char* message);
};
