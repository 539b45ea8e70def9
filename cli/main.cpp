// docx-translator-cli: the translation job without a window, for scripts and servers.
#include "cli/cli.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void writeLine(FILE *stream, const QString &line)
{
    // The newline joins the text in one buffer, so a line goes out in a single fwrite.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // A redirected stdout is block-buffered; without the flush a reader would wait for its lines.
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const cli::Output output { [](const QString &line) { writeLine(stdout, line); },
        [](const QString &line) { writeLine(stderr, line); }, fileno(stderr) };
    // This reads the raw argv, because app.arguments() holds strings already decoded.
    const int refused = cli::refuseUndecodableArguments(argc, argv, output);
    if (refused != cli::Translated)
        return refused;
    return cli::run(app.arguments(), output);
}
