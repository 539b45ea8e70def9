/*
 * Runs one translation job on its own thread: run() has the document opened, its body paragraphs
 * translated, then its tables, and the result saved under a new name. Both passes collect texts
 * into batches, send them through baidutrans() and match the answers to paragraphs by position, so
 * the order of texts and paragraphs must stay the same from reading to writing. Translations are
 * set in the open document as the batches come back, and save() comes last. A stop request is
 * noticed after a batch's answer and after the pause that follows it; it returns false up the call
 * chain, and nothing is saved.
 */
#include "engine/workthread.h"

#include "docx/document.h"
#include "service/client.h"
#include "service/diagnostics.h"
#include "service/pause.h"

#include <QFileInfo>
#include <charconv>
#include <chrono>
#include <memory>

namespace {

// The batch limit of both passes: UTF-8 bytes in the body, code points in tables.
constexpr int kMaxLen = 600;
// Waited after a batch is written back, the last batch of a pass included.
constexpr int kBodyPauseMs = 1500;
constexpr int kTablePauseMs = 2000;

bool isTrimmedSpace(char16_t c)
{
    return (c >= 0x0009 && c <= 0x000D) || (c >= 0x001C && c <= 0x0020) || c == 0x0085 || c == 0x00A0
        || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F
        || c == 0x205F || c == 0x3000;
}

// A surrogate pair counts as one, a lone surrogate also as one. A Han character from the BMP is 1
// here but 3 bytes in UTF-8, so the same limit of 600 is reached by about 200 of them in the body
// and by 600 in tables.
int codePoints(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

// Zero-based indexes that lead to a paragraph in a table: row within the table, cell within the
// row, paragraph within the cell.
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

// Line feeds go first, wherever they stand, and nothing takes their place: " a\nb " becomes "ab".
// An empty result is how both passes recognise a paragraph with nothing to send.
QString WorkThread::normalizedText(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\n'));
    int begin = 0;
    int end = s.size();
    while (begin < end && isTrimmedSpace(s.at(begin).unicode()))
        ++begin;
    while (end > begin && isTrimmedSpace(s.at(end - 1).unicode()))
        --end;
    return s.mid(begin, end - begin);
}

QString WorkThread::secondsText(double seconds)
{
    // Fixed notation keeps the line readable for tiny and huge values; to_chars still picks the
    // fewest digits that read back as the same double.
    char buf[400];
    // The longest fixed forms of a double, those of its smallest values, take fewer than 330
    // characters, so the buffer holds them with room to spare.
    const auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    // Infinity and NaN do not end in a digit and stay as they are. A whole number gets a decimal
    // part: 2 becomes "2.0", while 0.25 is left alone.
    bool finite = !text.isEmpty() && text.back().isDigit();
    if (finite && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// The directory is dropped, so "in/a.docx" gives "translated-a.docx", a relative name. The prefix
// keeps it different from the input's own file name.
QString WorkThread::outputName(const QString &inputPath)
{
    return QStringLiteral("translated-") + QFileInfo(inputPath).fileName();
}

// Callers do not count on one result per text: the body pass stops at the shorter list, and the
// table pass fills the gap with source texts.
QStringList WorkThread::baidutrans(const QStringList &texts)
{
    return service::translateBatch(texts, appid, secretkey, service::DST.value(dstindex),
        [this](const QString &line) { emit trigger(line); });
}

// Returns exclusive ends. With a limit of 600 and lengths 400, 300 and 100, the total reaches 700
// at index 1, so 1 is recorded and the total restarts at 0; the plan is [1, 3]. Since the text
// that opens a batch is not counted, a batch can hold more than max_len: here the second has 400
// code points but a total of 100.
QList<int> WorkThread::return_max_len(const QStringList &matrix, int max_len)
{
    QList<int> plan;
    int total = 0;
    for (int i = 0; i < matrix.size(); ++i) {
        total += codePoints(matrix.at(i));
        if (total > max_len) {
            // The crossing text opens the next batch and does not count towards it.
            plan.append(i);
            total = 0;
        }
    }
    plan.append(matrix.size());
    return plan;
}

// Completion is reported only when translate_docx() returns true, that is, after the save. The
// time shown is wall-clock time and includes the pauses between batches.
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

// Returns false when the job is to stop. The request is read after the pause, so one made while
// waiting is seen before the next batch is sent.
bool WorkThread::pauseJob(int milliseconds)
{
    service::pause(milliseconds);
    return !isInterruptionRequested();
}

// Each step returns early on failure, so the output is written only when both passes have run to
// their end.
bool WorkThread::translate_docx()
{
    QString error;
    std::unique_ptr<docx::Document> doc = docx::Document::open(fpath, &error);
    if (!doc) {
        emit trigger(QStringLiteral("-----无法打开文档：") + error + QStringLiteral("-----"));
        return false;
    }
    if (!translateBody(*doc))
        return false;
    if (!translateTables(*doc))
        return false;
    if (!doc->save(outputName(fpath), &error)) {
        emit trigger(QStringLiteral("-----保存失败：") + error + QStringLiteral("-----"));
        return false;
    }
    return true;
}

// Fills a buffer paragraph by paragraph and sends it when a text no longer fits. With 400 bytes
// buffered, a text of 200 makes exactly 600 and the buffer stays open; one of 300 makes 700, joins
// the batch and closes it.
bool WorkThread::translateBody(docx::Document &doc)
{
    int batchNumber = 1;
    QList<docx::Paragraph> buff_para;
    QStringList buff_text;
    int buff_len = 0;

    auto sendBuffer = [&]() {
        emit trigger(
            QStringLiteral("-----正在翻译第") + QString::number(batchNumber) + QStringLiteral("段-----"));
        const QStringList results = baidutrans(buff_text);
        // Checked before any paragraph is touched, so the answer to a stopped request is dropped.
        if (isInterruptionRequested())
            return false;
        // Results are matched by position; extra ones are ignored, missing ones leave the text.
        for (int i = 0; i < results.size() && i < buff_para.size(); ++i) {
            docx::Paragraph &para = buff_para[i];
            // Model 1 keeps the paragraph's text as read, not the normalized form that was sent,
            // and puts the translation on a new line after it.
            if (modelindex == 1)
                para.setText(para.text() + QLatin1Char('\n') + results.at(i));
            else
                para.setText(results.at(i));
        }
        // Paragraphs, texts and length describe the same batch and must be reset together; a
        // leftover paragraph would shift the matching by position in the next one.
        buff_para.clear();
        buff_text.clear();
        buff_len = 0;
        ++batchNumber;
        return pauseJob(kBodyPauseMs);
    };

    for (const docx::Paragraph &para : doc.paragraphs()) {
        const QString text = normalizedText(para.text());
        if (text.isEmpty())
            continue;
        const int len = text.toUtf8().size();
        buff_para.append(para);
        buff_text.append(text);
        if (buff_len + len <= kMaxLen) {
            buff_len += len;
            continue;
        }
        // The paragraph that overflows the buffer goes with it and closes the batch.
        if (!sendBuffer())
            return false;
    }
    // Sends what is left below the limit. When the last paragraph closed a batch the buffer is
    // already empty, and no further request is made.
    if (!buff_para.isEmpty() && !sendBuffer())
        return false;
    return true;
}

// Works in three stages: lists the paragraphs of all cells, picks those with text into flat lists,
// then sends these in the batches planned by return_max_len().
bool WorkThread::translateTables(docx::Document &doc)
{
    emit trigger(QStringLiteral("-----正在翻译表格------"));

    QList<int> table_rows;
    QList<int> table_cells;
    QList<int> table_paras;
    QList<QList<docx::Paragraph>> cellParagraphs; // one entry per cell, in the order of table_paras
    QList<Position> cellPositions;

    const QList<docx::Table> tables = doc.tables();
    for (int t = 0; t < tables.size(); ++t) {
        const QList<docx::Row> rows = tables.at(t).rows();
        table_rows.append(rows.size());
        for (int r = 0; r < rows.size(); ++r) {
            const QList<docx::Cell> cells = rows.at(r).cells();
            table_cells.append(cells.size());
            for (int c = 0; c < cells.size(); ++c) {
                const QList<docx::Paragraph> paras = cells.at(c).paragraphs();
                table_paras.append(paras.size());
                cellParagraphs.append(paras);
                // Appended together with cellParagraphs, so one index finds both a cell's
                // paragraphs and its position. The paragraph index stays 0 until the flat lists
                // are built.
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
    QList<docx::Paragraph> matrixParas;
    QStringList matrix;
    for (int h = 0; h < cellPositions.size(); ++h) {
        const QList<docx::Paragraph> &paras = cellParagraphs.at(h);
        for (int p = 0; p < paras.size(); ++p) {
            const QString text = paras.at(p).text();
            // A paragraph of blanks, whitespace or line breaks alone has nothing to translate, and
            // a blank request line may get no answer at all, which would shift the batch.
            if (normalizedText(text).isEmpty())
                continue;
            Position pos = cellPositions.at(h);
            pos.para = p;
            // These three lists grow together: index begin + i below means the same paragraph in
            // each of them. The text is stored as read, with its line feeds and outer blanks.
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

    for (int k = 0; k < max_index.size(); ++k) {
        // The ends are exclusive, so a batch begins where the previous one ended: [1, 3] gives 0
        // to 1 and 1 to 3.
        const int begin = k == 0 ? 0 : max_index.at(k - 1);
        const int end = max_index.at(k);
        emit trigger(QStringLiteral("-----正在翻译表格:") + QString::number(k) + QStringLiteral("------"));

        const QStringList texts = matrix.mid(begin, end - begin);
        // The service answers one entry per request line, so each paragraph must be one line.
        QStringList sent;
        // Line feeds are removed from a copy, because texts still has to supply the source as read
        // for the bilingual form and for missing results.
        for (const QString &text : texts)
            sent.append(QString(text).remove(QLatin1Char('\n')));

        if (k != 0)
            service::printLine(QStringLiteral("ok"));
        QStringList results = baidutrans(sent);
        if (isInterruptionRequested())
            return false;
        if (k == 0) {
            service::printLine(QString::number(results.size()));
        } else {
            service::printLine(QStringLiteral("tmpmatrixchang:"), QString::number(texts.size()));
            service::printLine(QStringLiteral("tmpchang:"), QString::number(results.size()));
        }
        // After this, results has at least as many entries as texts, which the results.at(i) calls
        // below need. A paragraph without an answer gets its own text in place of a translation.
        for (int i = results.size(); i < texts.size(); ++i)
            results.append(texts.at(i));

        for (int i = 0; i < texts.size(); ++i) {
            const Position &pos = all_matrix_index.at(begin + i);
            if (k == 0)
                service::printLine(positionForm(pos));
            else
                service::printLine(
                    QStringLiteral("see: ") + QString::number(i) + QLatin1Char(' ') + positionForm(pos));
            docx::Paragraph &para = matrixParas[begin + i];
            if (modelindex == 1)
                para.setText(texts.at(i) + QLatin1Char('\n') + results.at(i));
            else
                para.setText(results.at(i));
        }
        if (!pauseJob(kTablePauseMs))
            return false;
    }
    return true;
}
