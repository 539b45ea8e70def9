#pragma once

// The job's progress on standard error: one bar redrawn in place on a terminal, plain lines
// elsewhere (a log file, a pipe, a CI job), where carriage returns would only pile up.

#include "engine/report/report.h"
#include "engine/run/job.h"

#include <QString>
#include <functional>

namespace cli {

// The bar's line for a terminal of the given width, never wider: documents, a bar, characters done
// and total, percent, rate and time left. Rate and time left show "--" until they mean something.
QString progressLine(const engine::Progress &progress, double elapsedSeconds, int width);
// The same facts as one plain line, without the bar.
QString plainProgressLine(const engine::Progress &progress, double elapsedSeconds);
using engine::clockText;
using engine::number;

class ProgressDisplay
{
public:
    // With terminalFd >= 0, draws in place on that terminal (width in columns); otherwise writes
    // plain lines through line.
    ProgressDisplay(int terminalFd, int width, std::function<void(const QString &)> line);

    void update(const engine::Progress &progress, qint64 elapsedMs);
    // A line of its own, above the bar on a terminal.
    void message(const QString &text, qint64 elapsedMs);
    // Leaves the last state of the bar on its line, so that what follows starts on a fresh one.
    void finish();

    // How often the plain form repeats its progress line.
    static constexpr qint64 kPlainIntervalMs = 5000;

private:
    void write(const QByteArray &bytes);
    void draw(qint64 elapsedMs);

    int m_fd;
    int m_width;
    std::function<void(const QString &)> m_line;
    engine::Progress m_progress;
    bool m_seen = false;
    bool m_drawn = false;
    qint64 m_lastPlainMs = 0;
};

// Whether fd is a terminal, and its width in columns (80 when it cannot be told).
bool isTerminal(int fd);
int terminalWidth(int fd);

} // namespace cli
