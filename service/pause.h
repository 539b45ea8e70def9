#pragma once

#include <functional>

namespace service {

// Every fixed wait of the program (between attempts, after an error reply, after each batch) goes
// through pause(), so that tests can record the requested durations instead of sleeping.
// The real pause returns early when interruption of the current QThread is requested.
void pause(int milliseconds);

using PauseHandler = std::function<void(int milliseconds)>;
// Replaces the real pause; an empty handler restores it. Not thread-safe: set it before any job runs.
void setPauseHandler(PauseHandler handler);

} // namespace service
