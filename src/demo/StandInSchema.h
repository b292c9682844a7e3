#pragma once

class TDM1;

// The customs program's tables that this program reads (DOSYALAR, KALEMLER, GECICI, ADRES,
// KULLANICI, SABITLER, GUMRUKLER, ULKELER, OLCUBIRIMLERI and the queue EPOSTAQUE), in the types of
// the connected server. Tests, benchmarks and the demo stand them up in place of the real
// customs database; the program itself never creates them.
namespace StandInSchema {

struct Options {
    bool queueTable = true;  // EPOSTAQUE too
    bool constantsRow = true;    // one SABITLER row, as the customs program keeps it
};

// Creates the tables (and the SABITLER row). Throws DatabaseError.
void build(const TDM1& dm, const Options& options = {});

}  // namespace StandInSchema
