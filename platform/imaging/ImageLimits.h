#pragma once
// Bounds on what a page may cost. A TIFF header can claim any size; these
// keep a hostile or broken file from exhausting memory or holding a worker
// for minutes. A service worker stays within about 512 MB and 2 s of CPU
// per page with them, while every real page fits: fax pages of any width
// and resolution up to 400 x 400 dpi on A3, scans up to 600 dpi on A3.

#include <cstddef>
#include <cstdint>

namespace imaging {

// Longest side accepted, in pixels (a 600 dpi page 8 m long stays under it).
inline constexpr int kMaxPageSide = 200000;

// Most pixels a page may have, as stored and once made square-pixelled: an
// A3 page at 600 dpi has 69.6 million. Checked before anything is decoded.
inline constexpr int64_t kMaxPagePixels = 75'000'000;

// Grey and colour pages with more pixels than this (A4 at 300 dpi has 8.7
// million) are reduced by a whole factor while they are decoded, each new
// pixel the mean of the block it stands for: an A4 scan at 600 dpi prints at
// 300 dpi, an A3 one at 200 dpi (about 280 dpi on A4 paper). Every copy a
// page needs on its way to the spooler (normalised, turned, drawn, deflated
// into the PDF) stays small, and so does the time to make its PDF. 1-bit
// pages are never reduced.
inline constexpr int64_t kMaxGreyColourPixels = 9'000'000;

// Largest page decoded in full, and the largest single allocation libtiff
// may make: a colour page at the pixel bound fits.
inline constexpr size_t kDefaultMaxBitmapBytes = size_t{256} * 1024 * 1024;

// Everything decoding one page holds at once: the page kept (whole or
// reduced), libtiff's buffers for a strip or tile as coded and as decoded,
// and the rows in hand. Reckoned from what the file claims before anything
// is decoded; two workers decoding such pages at once stay well within
// 512 MB. Strips are decoded a few rows at a time, so a real page stored in
// one strip needs little beside its coded bytes.
inline constexpr size_t kMaxPageDecodeBytes = size_t{160} * 1024 * 1024;

// Bytes libtiff may decode for one page, as a multiple of the page's own
// bytes as stored (plus a little for tiles reaching past a small page's
// edge): a page's cost follows its own pixels, whatever its tiles claim.
inline constexpr int kMaxDecodedBytesPerPageByte = 2;
inline constexpr uint64_t kDecodedBytesSlack = uint64_t{1} << 20;

// Pages one file may hold. A fax has tens; a file of more is refused whole,
// before any page is printed, so that a crafted file of a million pages
// costs one short walk of its directories.
inline constexpr int kMaxPagesPerFile = 1000;

}  // namespace imaging
