#pragma once

// The credentials of the service account, from the environment only (DOCX_TRANSLATOR_APPID and
// DOCX_TRANSLATOR_SECRET_KEY), checked before a job sends anything. Each returns Translated when the
// service took them, else the exit status, with the message printed.

#include <QString>

namespace engine {
class FastRun;
}

namespace cli {

struct Output;

// The window's job checks the credentials with the window's probe.
int credentials(const Output &output, QString *appid, QString *secretKey);

// The fast job checks them through its own chain, as its first request.
int credentials(const Output &output, engine::FastRun &run);

} // namespace cli
