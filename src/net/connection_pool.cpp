#include "net/connection_pool.h"

namespace zento::net {

bool curl_ready() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

ConnectionPool::Lease::Lease(std::shared_ptr<ConnectionPool> pool, MultiHandle multi)
    : pool_(std::move(pool)), multi_(std::move(multi)) {}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        give_back();
        pool_ = std::move(other.pool_);
        multi_ = std::move(other.multi_);
    }
    return *this;
}

ConnectionPool::Lease::~Lease() {
    give_back();
}

void ConnectionPool::Lease::give_back() {
    if (pool_ && multi_) {
        pool_->take_back(std::move(multi_));
    }
    pool_.reset();
}

std::shared_ptr<ConnectionPool> ConnectionPool::make() {
    return std::shared_ptr<ConnectionPool>(new ConnectionPool());
}

ConnectionPool::ConnectionPool() {
    if (!curl_ready()) {
        return;
    }
    share_.reset(curl_share_init());
    if (!share_) {
        return;
    }
    // The transfers of a client may run on several threads at once.
    curl_share_setopt(share_.get(), CURLSHOPT_LOCKFUNC, &ConnectionPool::lock);
    curl_share_setopt(share_.get(), CURLSHOPT_UNLOCKFUNC, &ConnectionPool::unlock);
    curl_share_setopt(share_.get(), CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ConnectionPool::~ConnectionPool() {
    idle_.clear(); // their connections close while the TLS sessions are still there
}

ConnectionPool::Lease ConnectionPool::lend() {
    {
        const std::lock_guard lock(idle_mutex_);
        if (!idle_.empty()) {
            MultiHandle multi = std::move(idle_.back());
            idle_.pop_back();
            return Lease(shared_from_this(), std::move(multi));
        }
    }
    if (!curl_ready()) {
        return Lease(shared_from_this(), nullptr);
    }
    MultiHandle multi(curl_multi_init());
    if (multi) {
        // One transfer at a time: the one connection it leaves is all the handle keeps.
        curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, 1L);
    }
    return Lease(shared_from_this(), std::move(multi));
}

void ConnectionPool::take_back(MultiHandle multi) {
    MultiHandle dropped; // closed after the lock is let go
    const std::lock_guard lock(idle_mutex_);
    if (idle_.size() == KEPT_CONNECTIONS) {
        // The one idle longest, whose connection the server is likeliest to have dropped.
        dropped = std::move(idle_.front());
        idle_.erase(idle_.begin());
    }
    idle_.push_back(std::move(multi));
}

void ConnectionPool::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<ConnectionPool*>(self)->locks_.at(static_cast<std::size_t>(data)).lock();
}

void ConnectionPool::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<ConnectionPool*>(self)->locks_.at(static_cast<std::size_t>(data)).unlock();
}

} // namespace zento::net
