#pragma once

namespace client {

// Initialises libcurl for the whole process, once; later calls do nothing.
// The program calls it at start, before any thread starts; New calls it as
// well, so a caller that forgets still gets a working client. Any thread.
void Init();

}  // namespace client
