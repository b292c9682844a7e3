#pragma once

#include <QString>

class TDM1;

// The upgrade run at every start: columns the program needs on the customs tables, the build
// number in SABITLER, and the program's own tables. Idempotent; a column that exists keeps its
// type. A failing statement throws DatabaseError with the database's own text; the steps done
// so far stay done.
class SchemaUpgrade {
public:
    explicit SchemaUpgrade(TDM1& dm);

    void calistir();

    void KolonEkle(const QString& Tablo, const QString& Kolon, const QString& Tip,
                   const QString& NullTanimi);
    void KolonEkleVarsayilan(const QString& Tablo, const QString& Kolon, const QString& Tip,
                             const QString& NullTanimi, const QString& Varsayilan);

private:
    TDM1& dm_;
};
