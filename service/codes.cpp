#include "service/codes.h"

namespace service {

namespace {

    using K = CodeKind;
    // clang-format off
    const std::vector<ServiceCode> kCodes = {
        { 52000, "成功", K::Success, "" },
        { 52001, "请求超时", K::Busy, "稍后重试" },
        { 52002, "翻译服务系统错误", K::Busy, "稍后重试" },
        { 52003, "未授权用户", K::Credentials, "检查 APPID 是否填写正确，以及通用翻译服务是否已开通" },
        { 54000, "缺少必填参数，或请求的文本过长", K::Request, "检查语言代码；若文本过长，降低每次请求的字符数后重新运行" },
        { 54001, "签名错误", K::Credentials, "检查密钥是否填写正确（应为密钥，而不是 APPID）" },
        { 54003, "访问频率受限", K::RateLimited, "降低请求频率，或确认所选账户等级与实际开通的版本一致" },
        { 54004, "账户余额不足", K::Account, "充值后重新运行；已翻译的部分不会重复收费" },
        { 54005, "长文本请求过于频繁", K::LongQueryLimited, "等待 3 秒后重试" },
        { 58000, "客户端 IP 不在允许的范围内", K::Account, "在管理控制台核对或清空已登记的服务器 IP 地址" },
        { 58001, "不支持该翻译语言方向", K::Request, "换用服务支持的源语言和目标语言" },
        { 58002, "翻译服务已关闭", K::Account, "在管理控制台开启通用翻译服务" },
        { 58003, "此 IP 已被封禁", K::Account, "同一 IP 当日使用了多个 APPID，次日自动解封；请勿把 APPID 和密钥交给他人使用" },
        { 90107, "认证未通过或尚未生效", K::Account, "在管理控制台查看认证进度，认证生效后再运行" },
        { 20003, "请求内容存在安全风险", K::Request, "检查原文内容，删去不宜翻译的部分后重新运行" },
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
    return ok && code > 0 && QString::number(code) == text ? code : 0;
}

} // namespace service
