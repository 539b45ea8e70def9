#include "cli/words.h"

#include "docx/errors.h"

#include <utility>

namespace cli {

namespace {

    // The document layer words its causes in Chinese for the windows; these are the command line's
    // words for the same causes. A cause not listed here reads as the general one.
    QString documentCause(const QString &message)
    {
        static const std::pair<QString, const char *> causes[] = {
            { docx::errors::fileMissing(), "the file does not exist" },
            { docx::errors::isFolder(), "it is a folder" },
            { docx::errors::notRegularFile(), "not a regular file" },
            { docx::errors::unreadable(), "the file cannot be read" },
            { docx::errors::emptyFile(), "the file is empty" },
            { docx::errors::fileTooLarge(), "the file is too large" },
            { docx::errors::notZip(), "not a .docx package" },
            { docx::errors::damaged(), "the file is damaged or incomplete" },
            { docx::errors::encrypted(), "the document is protected by a password" },
            { docx::errors::legacyDoc(), "an old Word (.doc) file: save it as .docx first" },
            { docx::errors::missingMainPart(), "the package holds no word/document.xml" },
            { docx::errors::badXml(), "a part is not well-formed XML" },
            { docx::errors::strictOoxml(), "Strict OOXML documents are not supported" },
            { docx::errors::notWordDocument(), "not a Word document" },
            { docx::errors::outOfMemory(), "not enough memory" },
        };
        for (const auto &cause : causes) {
            if (message == cause.first)
                return QLatin1String(cause.second);
        }
        return QString();
    }

} // namespace

QString reasonWords(engine::Reason reason)
{
    using Reason = engine::Reason;
    switch (reason) {
    case Reason::None:
        break;
    case Reason::CannotOpen:
        return QStringLiteral("cannot open");
    case Reason::CannotSave:
        return QStringLiteral("cannot save");
    case Reason::WouldOverwriteInput:
        return QStringLiteral("not saved: the copy would replace an input");
    case Reason::AccountStopped:
        return QStringLiteral("stopped by the account");
    case Reason::RequestFailed:
        return QStringLiteral("failed");
    case Reason::LinesMismatch:
        return QStringLiteral("failed: the reply never matched the request");
    case Reason::Interrupted:
        return QStringLiteral("interrupted");
    case Reason::NotStarted:
        return QStringLiteral("not started");
    }
    return QString();
}

QString leaveWords(engine::Leave leave)
{
    switch (leave) {
    case engine::Leave::PageNumbers:
        return QStringLiteral("page numbers");
    case engine::Leave::Fields:
        return QStringLiteral("fields");
    case engine::Leave::NoLetters:
        return QStringLiteral("no letters");
    case engine::Leave::No:
    case engine::Leave::Blank:
        break;
    }
    return QString();
}

QString errorWords(const service::TranslateError &error)
{
    using Kind = service::TranslateError::Kind;
    switch (error.kind) {
    case Kind::None:
        break;
    case Kind::Network:
        return QStringLiteral("the service did not answer");
    case Kind::BadReply:
        return QStringLiteral("the service's reply could not be read");
    case Kind::Mismatch:
        return QStringLiteral("the reply had another number of lines than the request");
    case Kind::Interrupted:
        return QStringLiteral("interrupted");
    case Kind::Service:
        return QStringLiteral("the service refused the request (error %1)").arg(error.serviceCode);
    }
    return QString();
}

QString resultWords(const engine::DocumentReport &report)
{
    using Reason = engine::Reason;
    const Reason reason = engine::reasonOf(report);
    switch (reason) {
    case Reason::None:
        return report.result == engine::DocumentReport::Result::Planned ? QStringLiteral("planned")
                                                                        : QStringLiteral("saved");
    case Reason::CannotOpen:
    case Reason::CannotSave: {
        const QString cause = documentCause(report.message);
        return cause.isEmpty() ? reasonWords(reason) : reasonWords(reason) + QStringLiteral(": ") + cause;
    }
    case Reason::AccountStopped:
    case Reason::RequestFailed:
        return report.error.ok() ? reasonWords(reason)
                                 : reasonWords(reason) + QStringLiteral(": ") + errorWords(report.error);
    case Reason::WouldOverwriteInput:
    case Reason::LinesMismatch:
    case Reason::Interrupted:
    case Reason::NotStarted:
        break;
    }
    return reasonWords(reason);
}

} // namespace cli
