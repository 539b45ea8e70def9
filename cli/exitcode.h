#pragma once

namespace cli {

// What the command line ends with, as its exit status.
enum ExitCode {
    Translated = 0,
    DocumentFailed = 1,
    UsageError = 2,
    CredentialsRejected = 3,
    ServiceUnreachable = 4,
    AccountStopped = 5, // a permanent error of the service stopped the job
    MemoryFailed = 6, // the translation memory could not store a paid answer, which stopped the job
    Interrupted = 130, // Ctrl-C or SIGTERM stopped the job, as shells report a SIGINT
};

} // namespace cli
