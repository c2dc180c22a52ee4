#pragma once
// The connections a client keeps between its requests. Each lives in the cache of a curl multi handle of its
// own, lent to one transfer at a time, so that a connection is only ever used by one thread at a time; the
// TLS sessions are shared by all of them, so that a new connection to the same server resumes one.

#include "net/curl_handles.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace zento::net {

// Multi handles kept idle, each with its connection, for the requests to come.
inline constexpr std::size_t KEPT_CONNECTIONS = 8;

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
public:
    // A multi handle lent to one transfer; given back, with the connection its transfer left, when it goes.
    class Lease {
    public:
        Lease() = default;
        Lease(std::shared_ptr<ConnectionPool> pool, MultiHandle multi);
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) noexcept;
        ~Lease();

        CURLM* multi() const { return multi_.get(); }

    private:
        void give_back();

        std::shared_ptr<ConnectionPool> pool_;
        MultiHandle multi_;
    };

    static std::shared_ptr<ConnectionPool> make();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;
    ~ConnectionPool();

    // An idle multi handle with its connection, or a new one; its multi() is null when curl has no memory.
    Lease lend();
    // For CURLOPT_SHARE: the TLS sessions of every connection of the pool; null when curl has no memory.
    CURLSH* tls_sessions() const { return share_.get(); }

private:
    ConnectionPool();
    void take_back(MultiHandle multi);
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_; // one a kind of shared data; before share_
    ShareHandle share_;                                 // released after the handles that use it
    std::mutex idle_mutex_;
    std::vector<MultiHandle> idle_;
};

} // namespace zento::net
