#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace cli {

namespace {

    // Rate and time left (the job's estimate at its pace), or "--" while too little has happened to
    // tell.
    void rateAndLeft(const engine::Progress &p, double elapsed, QString *rate, QString *left)
    {
        *left = p.charactersTotal > 0 ? clockText(p.secondsLeft) + QStringLiteral(" left")
                                      : QStringLiteral("-- left");
        if (elapsed < 1.0 || p.charactersDone <= 0) {
            *rate = QStringLiteral("-- chars/s");
            return;
        }
        *rate = number(qint64(double(p.charactersDone) / elapsed + 0.5)) + QStringLiteral(" chars/s");
    }

    int percent(const engine::Progress &p)
    {
        if (p.charactersTotal <= 0)
            return p.documentsTotal > 0 && p.documentsDone >= p.documentsTotal ? 100 : 0;
        return int(qBound<qint64>(0, p.charactersDone * 100 / p.charactersTotal, 100));
    }

} // namespace

QString progressLine(const engine::Progress &p, double elapsed, int width)
{
    QString rate, left;
    rateAndLeft(p, elapsed, &rate, &left);
    const QString documents = QStringLiteral("%1/%2 docs").arg(p.documentsDone).arg(p.documentsTotal);
    const QString tail = QStringLiteral(" %1/%2 chars %3% %4 %5")
                             .arg(number(p.charactersDone), number(p.charactersTotal))
                             .arg(percent(p), 3)
                             .arg(rate, left);
    // The bar takes what the facts leave, and goes first when the terminal is narrow.
    const int barWidth = qMin(40, width - int(documents.size()) - int(tail.size()) - 3);
    QString line = documents;
    if (barWidth >= 10) {
        const int filled = percent(p) * barWidth / 100;
        line += QStringLiteral(" [") + QString(filled, QLatin1Char('#'))
            + QString(barWidth - filled, QLatin1Char('-')) + QLatin1Char(']');
    }
    line += tail;
    return line.left(qMax(0, width));
}

QString plainProgressLine(const engine::Progress &p, double elapsed)
{
    QString rate, left;
    rateAndLeft(p, elapsed, &rate, &left);
    return QStringLiteral("progress: %1/%2 documents, %3/%4 characters (%5%), %6, %7")
        .arg(p.documentsDone)
        .arg(p.documentsTotal)
        .arg(number(p.charactersDone), number(p.charactersTotal))
        .arg(percent(p))
        .arg(rate, left);
}

ProgressDisplay::ProgressDisplay(int terminalFd, int width, std::function<void(const QString &)> line)
    : m_fd(terminalFd)
    , m_width(width)
    , m_line(std::move(line))
{
}

void ProgressDisplay::update(const engine::Progress &progress, qint64 elapsedMs)
{
    m_progress = progress;
    m_seen = true;
    if (m_fd >= 0) {
        draw(elapsedMs);
    } else if (elapsedMs - m_lastPlainMs >= kPlainIntervalMs) {
        m_lastPlainMs = elapsedMs;
        m_line(plainProgressLine(progress, elapsedMs / 1000.0));
    }
}

void ProgressDisplay::message(const QString &text, qint64 elapsedMs)
{
    if (m_fd < 0) {
        m_line(text);
        return;
    }
    // Clear the bar's line, print the message there, and draw the bar again below it.
    write(QByteArrayLiteral("\r\x1b[K") + text.toUtf8() + '\n');
    m_drawn = false;
    if (m_seen)
        draw(elapsedMs);
}

void ProgressDisplay::finish()
{
    if (m_fd >= 0 && m_drawn)
        write(QByteArrayLiteral("\n"));
    m_drawn = false;
}

void ProgressDisplay::draw(qint64 elapsedMs)
{
    // The carriage return takes the cursor back to the start of the bar's line, the erase clears
    // what a longer line left behind.
    write('\r' + progressLine(m_progress, elapsedMs / 1000.0, m_width - 1).toUtf8() + "\x1b[K");
    m_drawn = true;
}

void ProgressDisplay::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return; // a terminal that went away takes no more progress
        done += n;
    }
}

bool isTerminal(int fd)
{
    return fd >= 0 && ::isatty(fd) == 1;
}

int terminalWidth(int fd)
{
    winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace cli
