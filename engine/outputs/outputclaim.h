#pragma once

// Where a copy goes without replacing a file a person edited: an existing output is replaced only
// when it is, byte for byte, what the tool wrote there (its SHA-256 is in the translation memory's
// database); otherwise the copy takes the first free numbered name beside it. A copy in another
// target language is never replaced: the new one takes a name that says its language.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace service {
class TranslationMemory;
}

namespace engine {

struct OutputPolicy
{
    // Where the tool's writes are recorded and looked up; null: no file is known as the tool's, so
    // none is replaced (unless overwrite).
    service::TranslationMemory *memory = nullptr;
    bool overwrite = false; // replace an existing output whoever wrote it
    // Clean absolute paths never written: the run's inputs named like outputs.
    QSet<QString> inputs;
    // Clean absolute paths of the run's outputs by their first name: left to their own documents,
    // never taken as another's numbered name.
    QSet<QString> planned;
    // The run's target language, as the service names it ("en"): recorded with each copy.
    QString language;
};

// What the memory holds of the copy the tool last wrote at a path: the SHA-256 of its bytes, the
// one before it (a run stopped between recording a copy and renaming it into place leaves the
// earlier copy there), and its target language (empty when recorded by an older version).
struct OutputRecord
{
    QList<QByteArray> hashes; // the latest first
    QString language;

    QByteArray encoded() const;
    static OutputRecord decoded(const QByteArray &bytes);
};

// The record of the copy at path; empty when none or no memory.
OutputRecord outputRecord(const QString &path, const service::TranslationMemory *memory);

struct OutputChoice
{
    QString path; // where to save the copy
    QString kept; // the existing file at the first name, when it is kept and path is numbered
};

// "dir/translated-a (2).docx" for "dir/translated-a.docx" and 2.
QString numberedName(const QString &path, int number);
// Whether a file name is one numberedName() makes ("report (2).docx", "notes (12)"): a copy saved
// beside another could take it.
bool isNumberedName(const QString &fileName);

// "dir/translated-a.en.docx" for "dir/translated-a.docx" and "en".
QString languageName(const QString &path, const QString &language);

// The SHA-256 of the file's bytes; empty when it cannot be read.
QByteArray fileSha256(const QString &path);

// Whether the file at path may be replaced: nothing stands there, or a plain file that is, byte for
// byte, what the tool wrote there.
bool isReplaceable(const QString &path, const service::TranslationMemory *memory);

// Where a copy wanted at path (clean, absolute) goes under policy: at languageName() when a copy in
// another language stands at path; then numbered when the file there is to be kept. A symbolic link
// at the name is chosen as it is: saving refuses it (nothing is written through a link, and a link
// is not moved aside).
OutputChoice chooseOutput(const QString &path, const OutputPolicy &policy);

// Records sha256 as the copy the tool writes at path in policy's language, keeping the latest
// earlier hash. Called before the copy takes its name. False when it cannot be recorded.
bool recordOutput(const QString &path, const QByteArray &sha256, const OutputPolicy &policy);

// The existing files among outputs (clean absolute paths) that a run under policy would keep, and so
// save beside under a numbered name: edited since the tool wrote them, or not the tool's.
QStringList keptOutputs(const QStringList &outputs, const OutputPolicy &policy);

} // namespace engine
