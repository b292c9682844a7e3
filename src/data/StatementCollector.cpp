/*
 * Records every statement passed to send with its values, answering each through the optional
 * answerer; text renders the record and row builds answer rows.
 */
#include "data/StatementCollector.h"

#include <QSqlField>

StatementCollector::StatementCollector(Answerer answerer)
    : answerer_(std::move(answerer)) {}

StatementCollector::Answer StatementCollector::send(const QString& sql,
                                                     const QVariantList& values) {
    // Recorded before answering, so a statement the answerer throws on still appears.
    statements_.append({sql, values});
    return answerer_ ? answerer_(sql, values) : Answer{};
}

QString StatementCollector::text() const {
    QString out;
    for (const Statement& k : statements_) {
        // With the newline after each SQL line this leaves an empty line between statements: "A"
        // with 10 and 1, then "B", gives "A\n-- ?: 10 | 1\n\nB\n".
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += k.sql + QLatin1Char('\n');
        if (k.values.isEmpty()) continue;
        QStringList values;
        for (const QVariant& d : k.values)
            values << (d.isNull() ? QStringLiteral("NULL") : d.toString());
        out += QStringLiteral("-- ?: ") + values.join(QStringLiteral(" | ")) + QLatin1Char('\n');
    }
    return out;
}

QSqlRecord StatementCollector::row(const QList<QPair<QString, QVariant>>& columns) {
    QSqlRecord r;
    for (const auto& [name, value] : columns) {
        QSqlField f(name, value.metaType());
        f.setValue(value);
        r.append(f);
    }
    return r;
}
