#pragma once

// Memory that ends where a page nobody may touch begins: reading or writing
// one byte past its end faults at once, also inside libyuv's and libvpx's
// assembly, where ASan sees nothing. A picture buffer made of it, or a plane
// handed to a conversion, shows every read past what it holds.

#include "video/picture_buffer_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace guard_page {

// `bytes` (at least 1) whose last one lies right before a PROT_NONE page.
inline PictureBufferPool::Memory memory(std::size_t bytes)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t body = (bytes + page - 1) / page * page;
    const std::size_t total = body + page;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED)
        throw std::bad_alloc();
    auto* start = static_cast<uchar*>(base);
    if (::mprotect(start + body, page, PROT_NONE) != 0) {
        ::munmap(base, total);
        throw std::bad_alloc();
    }
    return PictureBufferPool::Memory(start + body - bytes, [base, total](uchar*) { ::munmap(base, total); });
}

// A pool whose every buffer ends at a guard page.
inline std::shared_ptr<PictureBufferPool> pool()
{
    return std::make_shared<PictureBufferPool>(&memory);
}

// One plane of `rows` rows of `rowBytes` bytes, `stride` apart, whose last row
// ends at a guard page (a decoder's plane may end right after its last pixel).
struct Plane {
    Plane(int rowBytes_, int rows_, int stride_)
        : rowBytes(rowBytes_)
        , rows(rows_)
        , stride(stride_)
        , bytes(memory(std::size_t(stride_) * std::size_t(rows_ - 1) + std::size_t(rowBytes_)))
    {
    }
    uchar* row(int r) const { return bytes.get() + std::ptrdiff_t(r) * stride; }

    int rowBytes;
    int rows;
    int stride;
    PictureBufferPool::Memory bytes;
};

} // namespace guard_page
