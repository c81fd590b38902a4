// page-pdf-cost REPEATS FILE.tif...: the service's way from the first page
// of each TIFF file to the bytes of a one-page A4 PDF (load, square pixels
// and portrait, fit, render), timed in CPU. Prints one line per file:
//   FILE <path> cpu_ms <per page> bytes <PDF size>
// and writes the last PDF beside the file as <path>.quorvex.pdf, so the
// caller can compare it with another converter's output.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "PageBufferReuse.h"
#include "PageCanvas.h"
#include "PagePreparation.h"

namespace {

double CpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

std::string PageToPdf(const std::string& path) {
    TImageEnIO io;
    TImageEnProc proc;
    io.Params().ImageIndex = 0;
    io.LoadFromFileTIFF(path);
    if (io.Aborting()) throw std::runtime_error(path + ": " + io.LastError());
    imaging::PreparePageForPrinting(io, proc);
    // A raw queue's page: A4 without margins.
    PageCanvas canvas(PageGeometry{});
    io.PrintImage(canvas);
    return canvas.RenderPdf();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: page-pdf-cost REPEATS FILE.tif...\n");
        return 2;
    }
    const int repeats = std::atoi(argv[1]);
    if (repeats < 1) {
        std::fprintf(stderr, "page-pdf-cost: REPEATS must be positive\n");
        return 2;
    }
    imaging::KeepPageBuffersBetweenPages();  // as the service does
    try {
        for (int i = 2; i < argc; ++i) {
            const std::string path = argv[i];
            std::string pdf = PageToPdf(path);  // warms caches and the allocator
            const double start = CpuMilliseconds();
            for (int r = 0; r < repeats; ++r) pdf = PageToPdf(path);
            const double perPage = (CpuMilliseconds() - start) / repeats;
            std::ofstream(path + ".quorvex.pdf", std::ios::binary) << pdf;
            std::printf("FILE %s cpu_ms %.3f bytes %zu\n", path.c_str(), perPage, pdf.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page-pdf-cost: %s\n", e.what());
        return 1;
    }
    return 0;
}
