#include "data/StatementCollector.h"

#include <QSqlField>

StatementCollector::StatementCollector(Yanitlayici yanitlayici)
    : yanitlayici_(std::move(yanitlayici)) {}

StatementCollector::Yanit StatementCollector::gonder(const QString& sql,
                                                     const QVariantList& degerler) {
    komutlar_.append({sql, degerler});
    return yanitlayici_ ? yanitlayici_(sql, degerler) : Yanit{};
}

QString StatementCollector::metin() const {
    QString out;
    for (const Komut& k : komutlar_) {
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += k.sql + QLatin1Char('\n');
        if (k.degerler.isEmpty()) continue;
        QStringList degerler;
        for (const QVariant& d : k.degerler)
            degerler << (d.isNull() ? QStringLiteral("NULL") : d.toString());
        out += QStringLiteral("-- ?: ") + degerler.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    return out;
}

QSqlRecord StatementCollector::satir(const QList<QPair<QString, QVariant>>& kolonlar) {
    QSqlRecord r;
    for (const auto& [ad, deger] : kolonlar) {
        QSqlField f(ad, deger.metaType());
        f.setValue(deger);
        r.append(f);
    }
    return r;
}
