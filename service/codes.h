#pragma once

// The one table of the service's error codes for the general text API, read by the window's job, the
// fast job and both front ends.

#include <QString>
#include <vector>

namespace service {

struct ServiceCode
{
    int code = 0;
    const char *meaning = ""; // what happened, in Chinese (UTF-8)
    bool temporary = false; // worth another attempt later
    const char *action = ""; // what the user should do, in Chinese (UTF-8)
};

// Every code the service documents, 52000 (success) first.
const std::vector<ServiceCode> &serviceCodes();

// The row of `code`, or null for a code the service does not document.
const ServiceCode *findServiceCode(int code);
// Whether the table marks `code` worth another attempt later; false for an undocumented code.
bool isTemporaryCode(int code);

// The code the service writes as decimal text ("54003"), or 0 when the text is not a plain decimal
// number: "054003" or " 54003" are no code the table knows.
int serviceCodeFromText(const QString &text);

} // namespace service
