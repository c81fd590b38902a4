#include "PageCanvas.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "BitmapOps.h"
#include "BitmapTransform.h"
#include "CcittEncoder.h"

namespace {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
    try {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    } catch (...) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

void Check(cairo_status_t status, const char* what) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("PDF page: ") + what + ": " + cairo_status_to_string(status));
    }
}

constexpr std::array<uint8_t, 256> MakeBitReversal() {
    std::array<uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        uint8_t reversed = 0;
        for (int bit = 0; bit < 8; ++bit) {
            if (value & (1 << bit)) reversed |= static_cast<uint8_t>(0x80 >> bit);
        }
        table[static_cast<size_t>(value)] = reversed;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversal();

// The bits of each of eight bytes reversed at once; a page's worth of
// single-byte look-ups costs more than the rest of its PDF.
uint64_t ReverseBitsOfEachByte(uint64_t v) {
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

void ReverseBitsOfEachByte(const uint8_t* from, unsigned char* to, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t v;
        std::memcpy(&v, from + i, 8);
        v = ReverseBitsOfEachByte(v);
        std::memcpy(to + i, &v, 8);
    }
    for (; i < count; ++i) to[i] = kBitReversal[from[i]];
}

void FreeG4(void* data) { delete static_cast<std::shared_ptr<const G4Data>*>(data); }
void FreeText(void* data) { delete static_cast<std::string*>(data); }

// The page's G4 data for the PDF: the file's own when the bitmap still holds
// it (the PDF scales it like the pixels), else the pixels encoded afresh.
void AttachG4(cairo_surface_t* surface, const Bitmap& bitmap) {
    std::shared_ptr<const G4Data> data = bitmap.g4Source;
    if (!data) {
        auto encoded = std::make_shared<G4Data>();
        encoded->bytes = imaging::EncodeG4(bitmap);
        data = std::move(encoded);
    }
    auto params =
        std::make_unique<std::string>(imaging::G4DecodeParams(bitmap.width, bitmap.height, data->codedBlackIsBlack));
    auto keep = std::make_unique<std::shared_ptr<const G4Data>>(data);
    Check(cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_CCITT_FAX, data->bytes.data(), data->bytes.size(),
                                      FreeG4, keep.get()),
          "CCITT data");
    keep.release();
    const auto* paramData = reinterpret_cast<const unsigned char*>(params->data());
    const unsigned long paramSize = params->size();
    Check(cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_CCITT_FAX_PARAMS, paramData, paramSize, FreeText,
                                      params.get()),
          "CCITT parameters");
    params.release();
}

// A 1-bit page as an alpha mask surface (set bit = opaque black over the
// white page), so any backend paints what the CCITT data attached for the
// PDF backend shows. Cairo packs A1 pixels into native-endian 32-bit words.
SurfacePtr MakeBilevelSurface(const Bitmap& bitmap) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A1, bitmap.width, bitmap.height));
    Check(cairo_surface_status(surface.get()), "1-bit surface");
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    const size_t rowBytes = imaging::RowBytes(bitmap.width, bitmap.format);
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* from = bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.stride);
        unsigned char* to = target + static_cast<size_t>(y) * static_cast<size_t>(targetStride);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        ReverseBitsOfEachByte(from, to, rowBytes);
#else
        std::memcpy(to, from, rowBytes);
#endif
    }
    cairo_surface_mark_dirty(surface.get());

    AttachG4(surface.get(), bitmap);
    return surface;
}

SurfacePtr MakeColourSurface(const Bitmap& bitmap) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, bitmap.width, bitmap.height));
    Check(cairo_surface_status(surface.get()), "colour surface");
    cairo_surface_flush(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* from = bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.stride);
        auto* to = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * static_cast<size_t>(targetStride));
        if (bitmap.format == PixelFormat::Gray8) {
            for (int x = 0; x < bitmap.width; ++x) {
                const uint32_t v = from[x];
                to[x] = (v << 16) | (v << 8) | v;
            }
        } else {
            for (int x = 0; x < bitmap.width; ++x) {
                const uint8_t* p = from + 3 * x;
                to[x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
            }
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

bool IsUsable(double value) { return std::isfinite(value); }

// Workers render one page at a time, process-wide: cairo stamps each PDF
// through localtime(), whose result buffer the process shares, and its
// caches are guarded by atomics no race checker can see. A page takes a few
// milliseconds, far below any printer's pace. The surfaces a canvas keeps
// are made and let go of under the same lock, since a rendered PDF keeps
// cairo's own references to them.
std::mutex& CairoMutex() {
    static std::mutex mutex;
    return mutex;
}

// cairo's image surfaces end at 32767 pixels a side. A longer page (a fax
// roll, say) is thinned to that size: on paper that is still thousands of
// dots per inch.
constexpr int kMaxSurfaceSide = 32767;

const Bitmap& WithinSurfaceLimits(const Bitmap& bitmap, Bitmap& reduced) {
    if (bitmap.width <= kMaxSurfaceSide && bitmap.height <= kMaxSurfaceSide) return bitmap;
    const double scale = std::min(static_cast<double>(kMaxSurfaceSide) / bitmap.width,
                                  static_cast<double>(kMaxSurfaceSide) / bitmap.height);
    const int width = std::clamp(static_cast<int>(bitmap.width * scale), 1, kMaxSurfaceSide);
    const int height = std::clamp(static_cast<int>(bitmap.height * scale), 1, kMaxSurfaceSide);
    reduced = imaging::ResampleNearest(bitmap, width, height);
    return reduced;
}

}  // namespace

// A 1-bit drawing keeps its bitmap (a few megabytes at most, and its G4 data
// is made at rendering). A grey or colour one keeps only the surface cairo
// draws from, made at once: the page in hand is not held a second time.
struct PageCanvas::Content {
    struct Drawing {
        PlacedBitmap placed;
        Bitmap bilevel;
        SurfacePtr colour;
    };
    std::vector<Drawing> drawings;
};

PageCanvas::PageCanvas(const PageGeometry& geometry) : geometry_(geometry), content_(std::make_unique<Content>()) {}

PageCanvas::~PageCanvas() {
    std::lock_guard<std::mutex> lock(CairoMutex());
    content_.reset();
}

void PageCanvas::DrawBitmap(const Bitmap& bitmap, double xPt, double yPt, double widthPt, double heightPt) {
    if (!imaging::IsConsistent(bitmap)) throw std::invalid_argument("PageCanvas: empty or inconsistent bitmap");
    if (!IsUsable(xPt) || !IsUsable(yPt) || !IsUsable(widthPt) || !IsUsable(heightPt) || widthPt <= 0 ||
        heightPt <= 0) {
        throw std::invalid_argument("PageCanvas: the target rectangle has no area");
    }
    Content::Drawing drawing;
    drawing.placed = PlacedBitmap{bitmap.width, bitmap.height, bitmap.format, xPt, yPt, widthPt, heightPt};
    if (bitmap.format == PixelFormat::Bilevel) {
        drawing.bilevel = bitmap;
    } else {
        Bitmap reduced;
        const Bitmap& drawn = WithinSurfaceLimits(bitmap, reduced);
        std::lock_guard<std::mutex> lock(CairoMutex());
        drawing.colour = MakeColourSurface(drawn);
    }
    content_->drawings.push_back(std::move(drawing));
}

bool PageCanvas::HasContent() const { return !content_->drawings.empty(); }

std::vector<PlacedBitmap> PageCanvas::Placements() const {
    std::vector<PlacedBitmap> placements;
    for (const auto& d : content_->drawings) placements.push_back(d.placed);
    return placements;
}

std::string PageCanvas::RenderPdf() const {
    const PageGeometry& g = geometry_;
    if (!IsUsable(g.widthPt) || !IsUsable(g.heightPt) || g.widthPt <= 0 || g.heightPt <= 0 || g.widthPt > 14400 ||
        g.heightPt > 14400) {
        throw std::runtime_error("PDF page: page size out of range");
    }
    std::string pdf;
    std::lock_guard<std::mutex> lock(CairoMutex());
    SurfacePtr page(cairo_pdf_surface_create_for_stream(AppendToString, &pdf, g.widthPt, g.heightPt));
    Check(cairo_surface_status(page.get()), "surface");
    {
        ContextPtr cr(cairo_create(page.get()));
        Check(cairo_status(cr.get()), "context");
        for (const auto& d : content_->drawings) {
            const bool bilevel = d.placed.format == PixelFormat::Bilevel;
            SurfacePtr bilevelSurface;
            if (bilevel) {
                Bitmap reduced;
                bilevelSurface = MakeBilevelSurface(WithinSurfaceLimits(d.bilevel, reduced));
            }
            cairo_surface_t* image = bilevel ? bilevelSurface.get() : d.colour.get();
            const int width = cairo_image_surface_get_width(image);
            const int height = cairo_image_surface_get_height(image);
            cairo_save(cr.get());
            cairo_translate(cr.get(), d.placed.xPt, d.placed.yPt);
            cairo_scale(cr.get(), d.placed.widthPt / width, d.placed.heightPt / height);
            cairo_rectangle(cr.get(), 0, 0, width, height);
            cairo_clip(cr.get());
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
            // Fax pixels stay crisp; photos are smoothed when scaled.
            cairo_pattern_set_filter(pattern, bilevel ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            if (bilevel) {
                cairo_set_source_rgb(cr.get(), 0, 0, 0);
                cairo_mask(cr.get(), pattern);
            } else {
                cairo_set_source(cr.get(), pattern);
                cairo_paint(cr.get());
            }
            cairo_pattern_destroy(pattern);
            cairo_restore(cr.get());
        }
        cairo_show_page(cr.get());
        Check(cairo_status(cr.get()), "drawing");
    }
    cairo_surface_finish(page.get());
    Check(cairo_surface_status(page.get()), "finish");
    return pdf;
}
