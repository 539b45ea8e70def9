/*
 * Holds the code table and answers questions about it by linear search. A number goes through
 * findServiceCode() to its kind, and the kind alone decides whether another attempt makes sense. A
 * new code of an existing kind therefore needs only a table row.
 */
#include "service/codes.h"

namespace service {

namespace {

    using K = CodeKind;
    // clang-format off
    const std::vector<ServiceCode> kCodes = {
        { 52000, K::Success },
        { 52001, K::Busy },
        { 52002, K::Busy },
        { 52003, K::Credentials },
        { 54000, K::Request },
        { 54001, K::Credentials },
        { 54003, K::RateLimited },
        { 54004, K::Account },
        { 54005, K::LongQueryLimited },
        { 58000, K::Account },
        { 58001, K::Request },
        { 58002, K::Account },
        { 58003, K::Account },
        { 90107, K::Account },
        { 20003, K::Request },
    };
    // clang-format on

} // namespace

const std::vector<ServiceCode> &serviceCodes()
{
    return kCodes;
}

const ServiceCode *findServiceCode(int code)
{
    for (const ServiceCode &row : kCodes) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

bool isTemporaryKind(CodeKind kind)
{
    // There is no default, so a compiler can warn here when a kind is added without a decision.
    switch (kind) {
    case CodeKind::Busy:
    case CodeKind::RateLimited:
    case CodeKind::LongQueryLimited:
        return true;
    case CodeKind::Success:
    case CodeKind::Credentials:
    case CodeKind::Account:
    case CodeKind::Request:
    case CodeKind::Unknown:
        break;
    }
    return false;
}

CodeKind codeKind(int code)
{
    const ServiceCode *row = findServiceCode(code);
    return row ? row->kind : CodeKind::Unknown;
}

bool isTemporaryCode(int code)
{
    return isTemporaryKind(codeKind(code));
}

int serviceCodeFromText(const QString &text)
{
    bool ok = false;
    const int code = text.toInt(&ok);
    // toInt() also accepts "+54003"; printing the number back and comparing rejects such forms.
    // The 0 returned instead has no row, so codeKind() gives Unknown for it.
    return ok && code > 0 && QString::number(code) == text ? code : 0;
}

} // namespace service
