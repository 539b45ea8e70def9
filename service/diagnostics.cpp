/*
 * Formats diagnostic lines and sends each to one process-wide destination: the installed sink, or
 * standard output when there is none. A mutex guards the sink, so it may be replaced while other
 * threads print. The list forms only build strings, which the caller then passes to printLine().
 */
#include "service/diagnostics.h"

#include <QMutex>
#include <QMutexLocker>
#include <cstdio>

namespace service {

namespace {

    QMutex &sinkMutex()
    {
        static QMutex m;
        return m;
    }

    LineSink &sink()
    {
        static LineSink s;
        return s;
    }

    // Escaping line breaks keeps a text on one line; doubling backslashes keeps a real line break
    // (\n) distinct from a typed backslash followed by n (\\n).
    QString quoted(const QString &text)
    {
        QString out;
        out.reserve(text.size() + 2);
        out += QLatin1Char('"');
        for (const QChar c : text) {
            switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            default:
                out += c;
            }
        }
        out += QLatin1Char('"');
        return out;
    }

} // namespace

void printLine(const QString &line)
{
    // The sink is copied under the lock and called after its release: the mutex is not recursive,
    // so a sink that itself prints would otherwise deadlock. A thread holding a copy may therefore
    // still call the old sink after setDiagnosticSink() has returned.
    LineSink current;
    {
        QMutexLocker lock(&sinkMutex());
        current = sink();
    }
    if (current) {
        current(line);
        return;
    }
    // One write and one flush per line, so lines of two threads never interleave within a line.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void printLine(const QString &label, const QString &value)
{
    printLine(label + QLatin1Char(' ') + value);
}

void setDiagnosticSink(LineSink newSink)
{
    QMutexLocker lock(&sinkMutex());
    sink() = std::move(newSink);
}

QString listForm(const QStringList &texts)
{
    QStringList parts;
    parts.reserve(texts.size());
    for (const QString &t : texts)
        parts << quoted(t);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString listForm(const QList<int> &numbers)
{
    QStringList parts;
    parts.reserve(numbers.size());
    for (int n : numbers)
        parts << QString::number(n);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace service
