#include "TiffMemoryIO.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace imaging {
namespace {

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

int CountWarning(TIFF*, void* userData, const char*, const char*, va_list) {
    ++static_cast<TiffDiagnostics*>(userData)->warnings;
    return 1;
}

// Read callbacks --------------------------------------------------------

tmsize_t ReadFromMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* source = static_cast<MemoryReadSource*>(handle);
    if (size <= 0 || source->position >= source->size) return 0;
    const uint64_t available = source->size - source->position;
    const uint64_t count = std::min<uint64_t>(available, static_cast<uint64_t>(size));
    std::memcpy(buffer, source->data + source->position, count);
    source->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t RefuseWrite(thandle_t, void*, tmsize_t) { return 0; }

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
        const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
        if (back > base) return failure;
        position = base - back;
    } else {
        if (static_cast<uint64_t>(delta) > kMaxPosition - std::min(base, kMaxPosition)) return failure;
        position = base + static_cast<uint64_t>(delta);
    }
    return position;
}

toff_t SeekMemoryRead(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<MemoryReadSource*>(handle);
    return SeekIn(source->position, source->size, offset, whence);
}

int CloseNothing(thandle_t) { return 0; }

toff_t SizeOfMemoryRead(thandle_t handle) { return static_cast<MemoryReadSource*>(handle)->size; }

int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}

// Write callbacks -------------------------------------------------------

tmsize_t ReadFromWriteTarget(thandle_t handle, void* buffer, tmsize_t size) {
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
    const size_t limit = std::min<size_t>(maxSingleAlloc, static_cast<size_t>(std::numeric_limits<tmsize_t>::max()));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_, static_cast<tmsize_t>(limit));
}

TiffOpenOptions::~TiffOpenOptions() { TIFFOpenOptionsFree(options_); }

TIFF* OpenTiffForReading(MemoryReadSource& source, TIFFOpenOptions* options) {
    source.position = 0;
    return TIFFClientOpenExt("memory", "rm", &source, ReadFromMemory, RefuseWrite, SeekMemoryRead, CloseNothing,
                             SizeOfMemoryRead, NoMap, NoUnmap, options);
}

TIFF* OpenTiffForWriting(MemoryWriteTarget& target, TIFFOpenOptions* options) {
    target.bytes.clear();
    target.position = 0;
    return TIFFClientOpenExt("memory", "wm", &target, ReadFromWriteTarget, WriteToMemory, SeekMemoryWrite,
                             CloseNothing, SizeOfMemoryWrite, NoMap, NoUnmap, options);
}

}  // namespace imaging
