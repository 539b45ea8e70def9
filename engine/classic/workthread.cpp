#include "engine/classic/workthread.h"

#include "engine/classic/words.h"
#include "engine/outputs/outputnames.h"
#include "engine/placement/placement.h"
#include "engine/run/plan.h"
#include "ooxml/wordml/document.h"
#include "service/client.h"
#include "service/diagnostics.h"
#include "service/pause.h"

#include <QDir>
#include <QFileInfo>
#include <charconv>
#include <chrono>
#include <memory>

namespace {

// The batch limit of both passes: UTF-8 bytes in the body, code points in tables.
constexpr int kMaxLen = 600;
constexpr int kBodyPauseMs = 1500;
constexpr int kTablePauseMs = 2000;

struct Position
{
    int table, row, cell, para;
};

QString positionForm(const Position &p)
{
    return service::listForm(QList<int> { p.table, p.row, p.cell, p.para });
}

double wallClockSeconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

} // namespace

QString WorkThread::normalizedText(const QString &text)
{
    return engine::normalizedText(text);
}

QString WorkThread::secondsText(double seconds)
{
    // Fixed notation keeps the line readable for tiny and huge values; to_chars still picks the
    // fewest digits that read back as the same double.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    bool finite = !text.isEmpty() && text.back().isDigit();
    if (finite && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString WorkThread::outputName(const QString &inputPath)
{
    return engine::outputName(inputPath);
}

QStringList WorkThread::baidutrans(const QStringList &texts)
{
    return service::translateBatch(
        texts, appid, secretkey, service::DST.value(dstindex),
        [this](const QString &line) { emit trigger(line); }, engine::classic::batchLines());
}

QList<int> WorkThread::return_max_len(const QStringList &matrix, int max_len)
{
    return engine::tablePlan(matrix, max_len);
}

void WorkThread::run()
{
    const double start = wallClockSeconds();
    // A job that could not open or save its document, or was stopped, has said why on trigger;
    // it neither reports completion nor claims that the conversion finished.
    if (!translate_docx())
        return;
    emit trigger(QStringLiteral("ok"));
    const double end = wallClockSeconds();
    service::printLine(
        QStringLiteral("--------转换结束,耗时") + secondsText(end - start) + QStringLiteral("秒--------"));
}

bool WorkThread::pauseJob(int milliseconds)
{
    service::pause(milliseconds);
    return !isInterruptionRequested();
}

QString WorkThread::savePath(bool *fallback) const
{
    *fallback = !engine::canCreateFilesIn(QDir::currentPath());
    if (*fallback)
        return QFileInfo(fpath).absoluteDir().absoluteFilePath(outputName(fpath));
    return QDir::current().absoluteFilePath(outputName(fpath));
}

bool WorkThread::translate_docx()
{
    m_savedPath.clear();
    ooxml::Error error;
    std::unique_ptr<ooxml::Document> doc = ooxml::Document::open(fpath, &error);
    if (!doc) {
        emit trigger(QStringLiteral("-----无法打开文档：") + engine::classic::documentErrorWords(error)
            + QStringLiteral("-----"));
        return false;
    }
    if (!translateBody(*doc))
        return false;
    if (!translateTables(*doc))
        return false;
    // A program started from a menu may run in a folder it cannot write to; the translated
    // document must not be lost there after the whole job.
    bool fallback = false;
    const QString path = savePath(&fallback);
    if (!doc->save(path, &error)) {
        emit trigger(QStringLiteral("-----保存失败：") + engine::classic::documentErrorWords(error)
            + QStringLiteral("-----"));
        return false;
    }
    m_savedPath = path;
    if (fallback)
        emit trigger(QStringLiteral("-----当前目录无法写入，已保存到：") + path + QStringLiteral("-----"));
    return true;
}

bool WorkThread::translateBody(ooxml::Document &doc)
{
    const engine::Layout mode = modelindex == 1 ? engine::Layout::Bilingual : engine::Layout::Single;
    QList<ooxml::Paragraph> paras;
    QStringList texts;
    for (const ooxml::Paragraph &para : doc.paragraphs()) {
        const QString text = engine::normalizedText(para.text());
        if (text.isEmpty())
            continue;
        paras.append(para);
        texts.append(text);
    }

    const QList<int> plan = engine::bodyPlan(texts, kMaxLen);
    for (int k = 0; k < plan.size(); ++k) {
        const int begin = k == 0 ? 0 : plan.at(k - 1);
        const int end = plan.at(k);
        emit trigger(QStringLiteral("-----正在翻译第") + QString::number(k + 1) + QStringLiteral("段-----"));
        const QStringList results = baidutrans(texts.mid(begin, end - begin));
        if (isInterruptionRequested())
            return false;
        // Results are matched by position; extra ones are ignored, missing ones leave the text.
        for (int i = 0; i < results.size() && begin + i < end; ++i) {
            ooxml::Paragraph &para = paras[begin + i];
            engine::writeBack(para, para.text(), results.at(i), mode);
        }
        if (!pauseJob(kBodyPauseMs))
            return false;
    }
    return true;
}

bool WorkThread::translateTables(ooxml::Document &doc)
{
    emit trigger(QStringLiteral("-----正在翻译表格------"));

    QList<int> table_rows;
    QList<int> table_cells;
    QList<int> table_paras;
    QList<QList<ooxml::Paragraph>> cellParagraphs; // one entry per cell, in the order of table_paras
    QList<Position> cellPositions;

    const QList<ooxml::Table> tables = doc.tables();
    for (int t = 0; t < tables.size(); ++t) {
        const QList<ooxml::Row> rows = tables.at(t).rows();
        table_rows.append(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QList<ooxml::Cell> cells = rows.at(r).cells();
            table_cells.append(cells.size());
            for (int c = 0; c < cells.size(); ++c) {
                const QList<ooxml::Paragraph> paras = cells.at(c).paragraphs();
                table_paras.append(paras.size());
                cellParagraphs.append(paras);
                cellPositions.append({ t, r, c, 0 });
            }
        }
    }
    int parasSum = 0;
    for (int n : table_paras)
        parasSum += n;
    service::printLine(QStringLiteral("table_num:"), QString::number(tables.size()));
    service::printLine(QStringLiteral("table_rows:"), service::listForm(table_rows));
    service::printLine(QStringLiteral("table_cells:"), service::listForm(table_cells));
    service::printLine(QStringLiteral("table_paras:"), service::listForm(table_paras));
    service::printLine(QStringLiteral("table_paras_sum:"), QString::number(parasSum));

    // Everything is read before anything is written.
    QList<Position> all_matrix_index;
    QList<ooxml::Paragraph> matrixParas;
    QStringList matrix;
    for (int h = 0; h < cellPositions.size(); ++h) {
        const QList<ooxml::Paragraph> &paras = cellParagraphs.at(h);
        for (int p = 0; p < paras.size(); ++p) {
            const QString text = paras.at(p).text();
            // A paragraph of blanks, whitespace or line breaks alone has nothing to translate, and
            // a blank request line may get no answer at all, which would shift the batch.
            if (engine::normalizedText(text).isEmpty())
                continue;
            Position pos = cellPositions.at(h);
            pos.para = p;
            all_matrix_index.append(pos);
            matrixParas.append(paras.at(p));
            matrix.append(text);
        }
    }
    QStringList positionForms;
    for (const Position &pos : all_matrix_index)
        positionForms.append(positionForm(pos));
    service::printLine(QStringLiteral("all_matrix_index:"),
        QLatin1Char('[') + positionForms.join(QStringLiteral(", ")) + QLatin1Char(']'));
    service::printLine(QStringLiteral("all_matrix_index_len:"), QString::number(all_matrix_index.size()));
    service::printLine(QStringLiteral("matrix:"), service::listForm(matrix));
    service::printLine(QStringLiteral("matrix_len:"), QString::number(matrix.size()));

    const QList<int> max_index = return_max_len(matrix, kMaxLen);
    service::printLine(QStringLiteral("max_index:"), service::listForm(max_index));

    const engine::Layout mode = modelindex == 1 ? engine::Layout::Bilingual : engine::Layout::Single;
    for (int k = 0; k < max_index.size(); ++k) {
        const int begin = k == 0 ? 0 : max_index.at(k - 1);
        const int end = max_index.at(k);
        emit trigger(QStringLiteral("-----正在翻译表格:") + QString::number(k) + QStringLiteral("------"));

        const QStringList texts = matrix.mid(begin, end - begin);
        // The service answers one entry per request line, so each paragraph must be one line.
        QStringList sent;
        for (const QString &text : texts)
            sent.append(QString(text).remove(QLatin1Char('\n')));

        if (k != 0)
            service::printLine(QStringLiteral("ok"));
        // A batch without text has nothing to ask: an empty query only earns an error reply and a
        // pause.
        const QStringList raw = texts.isEmpty() ? QStringList() : baidutrans(sent);
        if (isInterruptionRequested())
            return false;
        if (k == 0) {
            service::printLine(QString::number(raw.size()));
        } else {
            service::printLine(QStringLiteral("tmpmatrixchang:"), QString::number(texts.size()));
            service::printLine(QStringLiteral("tmpchang:"), QString::number(raw.size()));
        }
        const QStringList results = engine::filledResults(raw, texts);

        for (int i = 0; i < texts.size(); ++i) {
            const Position &pos = all_matrix_index.at(begin + i);
            if (k == 0)
                service::printLine(positionForm(pos));
            else
                service::printLine(
                    QStringLiteral("see: ") + QString::number(i) + QLatin1Char(' ') + positionForm(pos));
            engine::writeBack(matrixParas[begin + i], texts.at(i), results.at(i), mode);
        }
        if (texts.isEmpty())
            continue;
        if (!pauseJob(kTablePauseMs))
            return false;
    }
    return true;
}
