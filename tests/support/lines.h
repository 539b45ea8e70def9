#pragma once

// Small readers shared by the tests of the front ends: words of a table row, a row of printed
// table, a file's bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// "a b c" as a list of its words.
inline QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The cells of the row of a printed table that starts with `first`, without thousands separators.
inline QStringList tableRow(const QStringList &lines, const QString &first)
{
    for (const QString &line : lines) {
        QStringList cells = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!cells.isEmpty() && cells.first() == first)
            return cells.replaceInStrings(QStringLiteral(","), QString());
    }
    return {};
}

// The file's bytes, or none when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
