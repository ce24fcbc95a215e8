#pragma once

#include <cstddef>

// How a read or write of a transport ended.
enum class IoStatus {
    Done,       // `count` bytes moved
    TimedOut,   // nothing (or, for a write, not everything) moved in time
    Cancelled,  // the transport's Cancel() ended the wait
    Closed,     // the peer closed the connection
    Failed,     // `error` holds the errno value
};

struct IoResult {
    IoStatus status = IoStatus::Done;
    std::size_t count = 0;
    int error = 0;
};
