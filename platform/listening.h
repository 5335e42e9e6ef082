// How a listening socket takes its port on each system.
#pragma once

// Whether a listening socket should set SO_REUSEADDR. On Linux it lets a
// server listen again at once on a port whose last connections are still
// closing, and never on a port another socket listens on; on Windows the same
// option would let it take a port another program listens on, so there it is
// left off.
#ifdef _WIN32
constexpr bool kReuseListeningAddress = false;
#else
constexpr bool kReuseListeningAddress = true;
#endif
