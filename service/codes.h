#pragma once

// The one table of the service's error codes for the general text API, read by the window's job, the
// fast job and both front ends. It holds what a code means to the programs; the front ends that show
// a code word it themselves.

#include <QString>
#include <vector>

namespace service {

// What a code means to the programs, without the service's numbers: the retry policy and the front ends
// decide on these.
enum class CodeKind {
    Success,
    Busy, // the service failed this time: worth another attempt after a pause
    RateLimited, // too many requests a second: slow down, then try again
    LongQueryLimited, // too many long requests: wait a little, then try again
    Credentials, // the APPID or the secret key is wrong
    Account, // the account cannot go on (balance, service closed, certification, address)
    Request, // this request cannot be served (language direction, length, content)
    Unknown, // a code the service does not document
};

struct ServiceCode
{
    int code = 0;
    CodeKind kind = CodeKind::Unknown;
};

// Whether an error of that kind is worth another attempt later.
bool isTemporaryKind(CodeKind kind);

// Every code the service documents, 52000 (success) first.
const std::vector<ServiceCode> &serviceCodes();

// The row of `code`, or null for a code the service does not document.
const ServiceCode *findServiceCode(int code);
// The kind of `code`; Unknown for an undocumented code.
CodeKind codeKind(int code);
// Whether the kind of `code` is worth another attempt later; false for an undocumented code.
bool isTemporaryCode(int code);

// The code the service writes as decimal text ("54003"), or 0 when the text is not a plain decimal
// number: "054003" or " 54003" are no code the table knows.
int serviceCodeFromText(const QString &text);

} // namespace service
