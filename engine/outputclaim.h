#pragma once

// Where a copy goes without replacing a file a person edited: an existing output is replaced only
// when it is, byte for byte, what the tool last wrote there (its SHA-256 is in the translation
// memory's database); otherwise the copy takes the first free numbered name beside it.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace service {
class TranslationCache;
}

namespace engine {

struct OutputPolicy
{
    // Where the tool's writes are recorded and looked up; null: no file is known as the tool's, so
    // none is replaced (unless overwrite).
    service::TranslationCache *memory = nullptr;
    bool overwrite = false; // replace an existing output whoever wrote it
    // Clean absolute paths never written: the run's inputs named like outputs.
    QSet<QString> inputs;
    // Clean absolute paths of the run's outputs by their first name: left to their own documents,
    // never taken as another's numbered name.
    QSet<QString> planned;
};

struct OutputChoice
{
    QString path; // where to save the copy
    QString kept; // the existing file at the first name, when it is kept and path is numbered
};

// "dir/translated-a (2).docx" for "dir/translated-a.docx" and 2.
QString numberedName(const QString &path, int number);

// The SHA-256 of the file's bytes; empty when it cannot be read.
QByteArray fileSha256(const QString &path);

// Whether the file at path may be replaced: it does not exist, or it is what the tool last wrote
// there.
bool isReplaceable(const QString &path, const service::TranslationCache *memory);

// Where a copy wanted at path (clean, absolute) goes under policy.
OutputChoice chooseOutput(const QString &path, const OutputPolicy &policy);

// Records the file just saved at path as the tool's. False when it cannot be read or recorded.
bool recordOutput(const QString &path, service::TranslationCache *memory);

// The existing files among outputs (clean absolute paths) that a run would keep, and so save
// beside under a numbered name: edited since the tool wrote them, or not the tool's.
QStringList keptOutputs(const QStringList &outputs, const service::TranslationCache *memory);

} // namespace engine
