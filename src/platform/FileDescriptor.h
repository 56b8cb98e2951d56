#pragma once
// File descriptors without Qt: closed when they go, read and written whole. The settings store and
// vantoric-cli's launcher (which runs before Qt is loaded) use them.

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace vantoric {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    void Reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

namespace detail {
template <class Transfer, class Byte>
bool TransferWhole(Transfer transfer, int fd, Byte* data, size_t size)
{
    while (size) {
        const ssize_t n = transfer(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}
}  // namespace detail

// Reads or writes exactly size bytes, going on after a short count or an interruption. False when the
// file ends first or refuses, with errno set by the call that failed (0 is left as it was).
inline bool ReadWhole(int fd, unsigned char* data, size_t size)
{
    return detail::TransferWhole(::read, fd, data, size);
}
inline bool WriteWhole(int fd, const unsigned char* data, size_t size)
{
    return detail::TransferWhole(::write, fd, data, size);
}

}  // namespace vantoric
