/*
 * Reads the key file whole, decodes it and cuts it into lines, giving up with nullopt at the first
 * step that fails. An empty file is no failure: it yields an empty list. Decoding comes before
 * splitting, so terminators are matched as characters, not raw bytes.
 */
#include "secrets/keyfile.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <utility>

namespace secrets {

namespace {

    // For "a\r\n\rb" the result is "a", "", "b": CR LF ends one line, the lone CR ends an empty
    // one, and the unterminated tail is added after the loop.
    QStringList splitLines(const QString &content)
    {
        QStringList lines;
        QString current;
        for (int i = 0; i < content.size(); ++i) {
            const QChar c = content.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < content.size()
                    && content.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                lines.append(std::exchange(current, QString()));
            } else {
                current.append(c);
            }
        }
        if (!current.isEmpty())
            lines.append(current);
        return lines;
    }

} // namespace

const QString &keyFileName()
{
    static const QString name = QStringLiteral("key1.txt");
    return name;
}

std::optional<QStringList> readKeyFile()
{
    const QFileInfo info(keyFileName());
    if (!info.exists() || info.isDir())
        return std::nullopt;
    QFile file(keyFileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Taken before close(), which can reset the error; the bytes alone do not show that a read
    // stopped short.
    const bool readWhole = file.error() == QFileDevice::NoError;
    file.close();
    if (!readWhole)
        return std::nullopt;

    // The file is in the locale's encoding; bytes that are not valid in it mean it is not ours.
    QTextCodec::ConverterState state;
    const QString content = QTextCodec::codecForLocale()->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return splitLines(content);
}

} // namespace secrets
