#pragma once
// The HTTPS client's limits: how long a transfer may wait and how slow it may be, how far redirects go,
// which status codes end a request, and the size of the pieces a body arrives in.

#include <chrono>
#include <cstddef>

namespace zento::net {

inline constexpr std::chrono::seconds CONNECT_TIMEOUT{30};
// A transfer that receives nothing for this long fails.
inline constexpr std::chrono::seconds STALL_TIMEOUT{60};
// A transfer that receives fewer than LOW_SPEED_BYTES in any LOW_SPEED_TIME fails.
inline constexpr std::size_t LOW_SPEED_BYTES = 1024;
inline constexpr std::chrono::seconds LOW_SPEED_TIME{60};

// The time limits of every transfer, counted only while it waits for the server (tests shorten them).
struct TransferLimits {
    std::chrono::milliseconds stall_timeout = STALL_TIMEOUT;
    std::size_t low_speed_bytes = LOW_SPEED_BYTES; // at least 1
    std::chrono::milliseconds low_speed_time = LOW_SPEED_TIME;
};
// The request fails when the redirect with this number would be followed.
inline constexpr long MAX_REDIRECTS = 5;
// A final status in FIRST_REDIRECT_STATUS..LAST_REDIRECT_STATUS with a location header is followed.
inline constexpr long FIRST_REDIRECT_STATUS = 300;
inline constexpr long LAST_REDIRECT_STATUS = 398;
// A final status from here on fails the request without its body being read.
inline constexpr long FIRST_FAILURE_STATUS = 400;
// curl's receive buffer; reading a body in pieces of this size takes each piece whole.
inline constexpr std::size_t READ_CHUNK_SIZE = 65'536;

} // namespace zento::net
