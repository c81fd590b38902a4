/*
 * Helpers that turn PDF text into pixels for tests. Render writes the PDF into a temporary
 * directory, runs pdftoppm on it and parses the binary PGM or PPM it produces into a Raster.
 * RequireTool decides whether a test can run at all, so call it before Render.
 */
#pragma once
// Rendering a PDF page with poppler's pdftoppm, for tests that check what a
// printed page looks like.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"
#include "tiff_fixtures.h"

namespace pdfrender {

// A rendered page: grey or RGB samples from pdftoppm's PGM/PPM output.
struct Raster {
    int width = 0, height = 0, channels = 1;
    std::string samples;
    // Samples are row-major and interleaved: with three channels, channel c of (x,y) sits at
    // (y*width + x)*3 + c.
    int At(int x, int y, int channel = 0) const {
        return static_cast<unsigned char>(samples[static_cast<size_t>((y * width + x) * channels + channel)]);
    }
};

inline bool RequireTool(const char* name) {
    if (testsupport::ProgramExists(name)) return true;
    // In CI a missing tool fails the test; elsewhere the test only reports itself skipped, and the
    // caller must return.
    if (testsupport::InCi()) {
        ADD_FAILURE() << name << " (poppler-utils) is missing";
    } else {
        std::cout << "[  SKIPPED ] " << name << " (poppler-utils) is not installed\n";
    }
    return false;
}

inline Raster Render(const testsupport::TempDir& dir, const std::string& pdf, int dpi, bool colour) {
    testsupport::WriteFile(dir / "page.pdf", pdf);
    std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(dpi), "-singlefile"};
    if (!colour) args.push_back("-gray");
    args.push_back(dir / "page.pdf");
    args.push_back(dir / "render");
    const auto r = testsupport::RunProgram(args);
    EXPECT_EQ(r.exitCode, 0) << "pdftoppm failed: " << r.err;
    const std::string bytes = tifffixtures::ReadBytes(dir / (colour ? "render.ppm" : "render.pgm"));
    Raster raster;
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> raster.width >> raster.height >> maxValue;
    // Consumes the single whitespace byte after the max value, so tellg points at the first
    // sample.
    in.get();
    raster.channels = magic == "P6" ? 3 : 1;
    raster.samples = bytes.substr(static_cast<size_t>(in.tellg()));
    // The expected size assumes one byte per sample.
    EXPECT_EQ(raster.samples.size(), static_cast<size_t>(raster.width * raster.height * raster.channels));
    return raster;
}

}  // namespace pdfrender
