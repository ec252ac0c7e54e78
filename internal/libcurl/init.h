#pragma once

namespace libcurl {

// Initialises libcurl for the whole process, once; later calls do nothing.
// A program calls it at start, before any thread starts; the client and the
// service call it as well before their first transfer, so a caller that
// forgets still gets working transfers. Any thread.
void Init();

}  // namespace libcurl
