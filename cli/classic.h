#pragma once

namespace cli {

struct Context;

// --classic: the window's job on one document, with the window's probe, requests and pauses.
int runClassic(const Context &context);

} // namespace cli
