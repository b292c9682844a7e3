#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Stands in for the server behind a data module: every statement the module would send is
// recorded, in order, with its bound values, and answered from a description of the database
// instead of a connection. With it the whole of a run (the schema upgrade, say) can be read as
// the server would receive it, for a server no test can reach.
class StatementCollector {
public:
    // What the described database answers to one statement. An INSERT's new identity value is
    // the first value of the first row.
    struct Answer {
        QList<QSqlRecord> rows;
        int rowsAffected = 0;
    };
    // Gives the answer to a statement with its values; the description may change with what
    // it is sent (a table created is there for the next question).
    using Answerer = std::function<Answer(const QString& sql, const QVariantList& values)>;

    explicit StatementCollector(Answerer answerer = {});

    // Records the statement and returns the description's answer (no rows without one).
    Answer send(const QString& sql, const QVariantList& values = {});

    struct Statement {
        QString sql;
        QVariantList values;
    };
    const QList<Statement>& statements() const { return statements_; }

    // Every statement as text, one after another with an empty line between them; bound values
    // follow their statement on a line of their own ("-- ?: 10 | 1", NULL for a null value).
    QString text() const;

    // A row of an answer: the columns by name, in order.
    static QSqlRecord row(const QList<QPair<QString, QVariant>>& columns);

private:
    Answerer answerer_;
    QList<Statement> statements_;
};
