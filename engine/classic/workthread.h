#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

namespace ooxml {
class Document;
}

// Runs one translation job at a time on its own thread. The five job settings are written by the
// owner while no job runs and only read by the job.
class WorkThread : public QThread
{
    Q_OBJECT

public:
    QString appid;
    QString secretkey;
    int dstindex = 0; // position in service::DST
    int modelindex = 1; // 1 bilingual, anything else single-language
    QString fpath;

    // The job: open fpath, translate body paragraphs, then table paragraphs, save
    // "translated-<name>" in the working directory, or beside the input when the working directory
    // takes no new file (a progress line says where). Returns false when the document could not be
    // opened or saved (a progress line has said why) or the job was interrupted.
    bool translate_docx();
    // The absolute path of the copy the last job saved; empty when it saved none.
    QString savedPath() const { return m_savedPath; }

    // One batch through the service with the job's settings; entry i belongs to texts[i].
    QStringList baidutrans(const QStringList &texts);

    // Batch plan of the table pass: exclusive end positions in matrix. Lengths count code points.
    static QList<int> return_max_len(const QStringList &matrix, int max_len);

    // The text a body paragraph is sent as: line feeds removed, whitespace trimmed at both ends.
    static QString normalizedText(const QString &text);
    // Seconds in the shortest decimal form that reads back as the same double, with at least one
    // digit after the point: 12.0, 0.1, 0.000015.
    static QString secondsText(double seconds);
    // The file the job saves to: "translated-" + the input's file name, relative to the working
    // directory.
    static QString outputName(const QString &inputPath);

signals:
    // Progress lines for the log view; "ok" once at the end of a job that saved its copy.
    void trigger(const QString &text);

protected:
    void run() override;

private:
    // Where the copy goes: the working directory, or the input's folder when the working directory
    // takes no new file (*fallback is then set).
    QString savePath(bool *fallback) const;
    // Both return false when the job was interrupted.
    bool translateBody(ooxml::Document &doc);
    bool translateTables(ooxml::Document &doc);
    // Pauses the job; false when interruption was requested meanwhile.
    bool pauseJob(int milliseconds);

    QString m_savedPath;
};
