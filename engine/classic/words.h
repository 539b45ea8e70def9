#pragma once

// The windows' words, in Chinese, for the document layer's causes: the sentences the desktop window's
// job shows after "无法打开文档：" and "保存失败：", which the batch window shows too.

#include "ooxml/errors.h"
#include "service/client.h"

#include <QString>

namespace engine::classic {

// "文档受密码保护", "无法写入文件：没有写入权限" ...; empty for None.
QString documentErrorWords(const ooxml::Error &error);

// The lines the window's batch call prints and shows while it sends: "内容：", "网络错误,正在重试",
// "网络错误,正在重试(%1)", "放弃这一段，┭┮﹏┭┮", "返回:".
const service::BatchLines &batchLines();

} // namespace engine::classic
