/*
 * Supplies libtiff's client I/O callbacks for three kinds of handle: a caller-owned byte range, a
 * caller-owned file descriptor read through one cached 4096-byte block, and a growing in-memory
 * buffer for writing. All three share one seek routine, which keeps positions within 0..INT64_MAX.
 * Each OpenTiff* function resets its handle's position, and for files its cache, before calling
 * TIFFClientOpenExt. The "m" mode and the NoMap callback keep every read going through these
 * callbacks. TiffOpenOptions binds libtiff's error and warning handlers to a TiffDiagnostics.
 * Because the handlers write through that object's address, it must outlive the handles opened
 * with it.
 */
#include "TiffMemoryIO.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace imaging {
namespace {

// Only the first error is kept, with its module prefix, so `firstError` names the original cause
// and not its follow-ups. The text is cut at 511 characters.
int RecordError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    auto* diagnostics = static_cast<TiffDiagnostics*>(userData);
    if (!diagnostics->failed) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        diagnostics->firstError = (module != nullptr && *module != '\0') ? std::string(module) + ": " + text : text;
        diagnostics->failed = true;
    }
    return 1;  // handled: libtiff must not fall back to its global (stderr) handler
}

// Warnings are only counted. Returning 1 keeps them off stderr as well.
int CountWarning(TIFF*, void* userData, const char*, const char*, va_list) {
    ++static_cast<TiffDiagnostics*>(userData)->warnings;
    return 1;
}

// Read callbacks --------------------------------------------------------

tmsize_t ReadFromMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<MemoryReadSource*>(handle);
    // A seek may leave the position past the end, hence the `>=` test. Returning 0 there reports
    // end of data.
    if (size <= 0 || source->position >= source->size) return 0;
    const uint64_t available = source->size - source->position;
    const uint64_t count = std::min<uint64_t>(available, static_cast<uint64_t>(size));
    std::memcpy(buffer, source->data + source->position, count);
    source->position += count;
    return static_cast<tmsize_t>(count);
}

// Read handles accept no writes: returning 0 tells libtiff that nothing was written.
tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return 0; }

// On failure this returns (toff_t)-1 and leaves `position` unchanged. A seek past the end is
// allowed, and reads there return 0. For example, position 100 with SEEK_CUR and offset
// (toff_t)-30 gives delta -30, back 30, and position 70.
toff_t SeekIn(uint64_t& position, uint64_t size, toff_t offset, int whence) {
    constexpr uint64_t kMaxPosition = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    const toff_t failure = static_cast<toff_t>(-1);
    if (whence == SEEK_SET) {
        if (offset > kMaxPosition) return failure;
        position = offset;
        return position;
    }
    if (whence != SEEK_CUR && whence != SEEK_END) return failure;
    const uint64_t base = whence == SEEK_CUR ? position : size;
    // toff_t is unsigned: a backwards seek arrives as a wrapped negative value.
    const int64_t delta = static_cast<int64_t>(offset);
    if (delta < 0) {
        // Writing the negation as -(delta + 1) + 1 avoids negating INT64_MIN, which would
        // overflow. That value gives back = 2^63.
        const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
        if (back > base) return failure;
        position = base - back;
    } else {
        // `base` is clamped first, so the subtraction cannot wrap.
        if (static_cast<uint64_t>(delta) > kMaxPosition - std::min(base, kMaxPosition)) return failure;
        position = base + static_cast<uint64_t>(delta);
    }
    return position;
}

toff_t SeekMemoryRead(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<MemoryReadSource*>(handle);
    return SeekIn(source->position, source->size, offset, whence);
}

// The caller owns the bytes and the descriptor, so closing the handle releases nothing.
int CloseNothing(thandle_t) { return 0; }

toff_t SizeOfMemoryRead(thandle_t handle) { return static_cast<MemoryReadSource*>(handle)->size; }

// Mapping is declined, so libtiff reads through the callbacks.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// File callbacks --------------------------------------------------------

// One pread, repeated after a signal; -1 on an error.
ssize_t ReadAt(int fd, uint8_t* into, size_t count, uint64_t offset) {
    // This can return fewer bytes than asked for. Only EINTR is retried.
    for (;;) {
        const ssize_t got = ::pread(fd, into, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) return got;
    }
}

// A read is served from the cached block while the position lies inside it. Requests of 4096 bytes
// or more bypass the cache. Smaller ones load the aligned block that holds the position. For
// example, position 5000 wanting 8 bytes loads bytes 4096..8191 and copies from offset 904. The
// result is short at end of file. It is -1 only when an error comes before any byte was copied.
tmsize_t ReadFromFile(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<FileReadSource*>(handle);
    if (size <= 0) return 0;
    auto* into = static_cast<uint8_t*>(buffer);
    size_t wanted = static_cast<size_t>(size);
    size_t done = 0;
    while (wanted > 0) {
        const uint64_t cachedEnd = source->blockStart + source->block.size();
        if (source->position >= source->blockStart && source->position < cachedEnd) {
            const size_t offset = static_cast<size_t>(source->position - source->blockStart);
            const size_t count = std::min(wanted, source->block.size() - offset);
            std::memcpy(into + done, source->block.data() + offset, count);
            done += count;
            wanted -= count;
            source->position += count;
            continue;
        }
        if (wanted >= FileReadSource::kBlockBytes) {
            // Image data goes straight into libtiff's buffer.
            const ssize_t got = ReadAt(source->fd, into + done, wanted, source->position);
            if (got < 0) return done > 0 ? static_cast<tmsize_t>(done) : -1;
            if (got == 0) break;
            done += static_cast<size_t>(got);
            wanted -= static_cast<size_t>(got);
            source->position += static_cast<uint64_t>(got);
            continue;
        }
        const uint64_t start = source->position - source->position % FileReadSource::kBlockBytes;
        source->block.resize(FileReadSource::kBlockBytes);
        const ssize_t got = ReadAt(source->fd, source->block.data(), FileReadSource::kBlockBytes, start);
        // The block shrinks to what was actually read, so `cachedEnd` never covers bytes beyond
        // the file's end. A failed read empties it.
        source->block.resize(got > 0 ? static_cast<size_t>(got) : 0);
        source->blockStart = start;
        if (got < 0) return done > 0 ? static_cast<tmsize_t>(done) : -1;
        // If the freshly loaded block ends at or before the position, the file has ended. Without
        // this break the loop would reload the same block forever.
        if (source->position >= start + source->block.size()) break;  // at or past the end
    }
    return static_cast<tmsize_t>(done);
}

toff_t SizeOfFile(thandle_t handle) {
    struct stat info {};
    // A failed fstat reports size 0.
    if (::fstat(static_cast<FileReadSource*>(handle)->fd, &info) != 0 || info.st_size < 0) return 0;
    return static_cast<toff_t>(info.st_size);
}

toff_t SeekFile(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<FileReadSource*>(handle);
    // The size is only needed for SEEK_END, so fstat is skipped for other seeks.
    return SeekIn(source->position, whence == SEEK_END ? SizeOfFile(handle) : 0, offset, whence);
}

// Write callbacks -------------------------------------------------------

tmsize_t ReadFromWriteTarget(thandle_t handle, void* buffer, tmsize_t size) {
    // This lets libtiff read back bytes it has already written to the buffer.
    auto* target = static_cast<MemoryWriteTarget*>(handle);
    if (size <= 0 || target->position >= target->bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(target->bytes.size() - target->position, static_cast<uint64_t>(size));
    std::memcpy(buffer, target->bytes.data() + target->position, count);
    target->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteToMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* target = static_cast<MemoryWriteTarget*>(handle);
    if (size <= 0) return 0;
    const uint64_t end = target->position + static_cast<uint64_t>(size);
    try {
        // A write after a seek past the end leaves a zero-filled gap, because resize
        // value-initialises. Running out of memory reports -1 and not an exception.
        if (end > target->bytes.size()) target->bytes.resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(target->bytes.data() + target->position, buffer, static_cast<size_t>(size));
    target->position = end;
    return size;
}

toff_t SeekMemoryWrite(thandle_t handle, toff_t offset, int whence) {
    auto* target = static_cast<MemoryWriteTarget*>(handle);
    return SeekIn(target->position, target->bytes.size(), offset, whence);
}

toff_t SizeOfMemoryWrite(thandle_t handle) { return static_cast<MemoryWriteTarget*>(handle)->bytes.size(); }

}  // namespace

TiffOpenOptions::TiffOpenOptions(TiffDiagnostics& diagnostics, size_t maxSingleAlloc)
    : options_(TIFFOpenOptionsAlloc()) {
    if (options_ == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options_, RecordError, &diagnostics);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, CountWarning, &diagnostics);
    // The cap is clamped to tmsize_t's maximum so that a larger size_t does not turn negative in
    // the cast.
    const size_t limit = std::min<size_t>(maxSingleAlloc, static_cast<size_t>(std::numeric_limits<tmsize_t>::max()));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_, static_cast<tmsize_t>(limit));
}

TiffOpenOptions::~TiffOpenOptions() { TIFFOpenOptionsFree(options_); }

TIFF* OpenTiffForReading(MemoryReadSource& source, TIFFOpenOptions* options) {
    // Reusing a source starts again at offset 0.
    source.position = 0;
    return TIFFClientOpenExt("memory", "rm", &source, ReadFromMemory, RefuseWrite, SeekMemoryRead, CloseNothing,
                             SizeOfMemoryRead, NoMap, NoUnmap, options);
}

TIFF* OpenTiffForReading(FileReadSource& source, const char* name, TIFFOpenOptions* options) {
    source.position = 0;
    // The cache is cleared so that bytes from an earlier descriptor are not served for this one.
    source.block.clear();
    source.blockStart = 0;
    return TIFFClientOpenExt(name, "rm", &source, ReadFromFile, RefuseWrite, SeekFile, CloseNothing, SizeOfFile, NoMap,
                             NoUnmap, options);
}

TIFF* OpenTiffForWriting(MemoryWriteTarget& target, TIFFOpenOptions* options) {
    // Earlier output is discarded, so each handle writes a fresh file.
    target.bytes.clear();
    target.position = 0;
    return TIFFClientOpenExt("memory", "wm", &target, ReadFromWriteTarget, WriteToMemory, SeekMemoryWrite, CloseNothing,
                             SizeOfMemoryWrite, NoMap, NoUnmap, options);
}

}  // namespace imaging
