// A G4 fax page (1728 x 2287, 204 x 196 dpi, text-like) from its TIFF file
// to the bytes of a one-page A4 PDF: load, ready for printing (the page
// keeps its G4 data, the PDF scales it), fit, render. Goals: under 2 ms CPU
// per page and a PDF at most 1.05 times the size tiff2pdf makes of the same
// page. run-print-bench.sh measures the same on pages ImageMagick made,
// beside the service's whole cost per printed page.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "ImageEnIO.h"
#include "ImageEnProc.h"
#include "PageCanvas.h"
#include "PagePreparation.h"
#include "RunProgram.h"
#include "tiff_fixtures.h"

namespace {

// The page file, written once per process into a private folder.
class FaxFile {
public:
    FaxFile() {
        char pattern[] = "/tmp/quorvex-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        path_ = dir_ + "/fax.tif";
        tifffixtures::WriteTiff(path_, {tifffixtures::FaxPage(2287, 196, 1)});
    }
    ~FaxFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& Path() const { return path_; }
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_, path_;
};

const FaxFile& Fax() {
    static FaxFile file;
    return file;
}

struct Tiff2PdfRun {
    bool ok = false;
    double bytes = 0;
    double milliseconds = 0;
};

const Tiff2PdfRun& Tiff2Pdf() {
    static const Tiff2PdfRun run = [] {
        Tiff2PdfRun r;
        const std::string out = Fax().Dir() + "/tiff2pdf.pdf";
        const auto start = std::chrono::steady_clock::now();
        const auto result = testsupport::RunProgram({"tiff2pdf", "-p", "A4", "-F", "-o", out, Fax().Path()});
        r.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::error_code ec;
        r.ok = result.exitCode == 0;
        r.bytes = r.ok ? static_cast<double>(std::filesystem::file_size(out, ec)) : 0;
        return r;
    }();
    return run;
}

void NormalisePage(TImageEnIO& io, TImageEnProc& proc) {
    imaging::PreparePageForPrinting(io, proc);
    proc.DetachBitmap();
}

std::string FaxPageToPdf(const std::string& path) {
    TImageEnIO io;
    TImageEnProc proc;
    io.Params().ImageIndex = 0;
    io.LoadFromFileTIFF(path);
    if (io.Aborting()) throw std::runtime_error(io.LastError());
    NormalisePage(io, proc);
    PageCanvas canvas(PageGeometry{});
    io.PrintImage(canvas);
    return canvas.RenderPdf();
}

void BM_FaxPageToPdf(benchmark::State& state) {
    const std::string& path = Fax().Path();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string pdf = FaxPageToPdf(path);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
    const Tiff2PdfRun& reference = Tiff2Pdf();
    if (reference.ok && reference.bytes > 0)
        state.counters["size_vs_tiff2pdf"] = static_cast<double>(bytes) / reference.bytes;
}
BENCHMARK(BM_FaxPageToPdf)->Unit(benchmark::kMillisecond);

// The stages on their own, to see where the time goes.
void BM_LoadFaxPage(benchmark::State& state) {
    for (auto _ : state) {
        TImageEnIO io;
        io.LoadFromFileTIFF(Fax().Path());
        benchmark::DoNotOptimize(io.IEBitmap().pixels.data());
    }
}
BENCHMARK(BM_LoadFaxPage)->Unit(benchmark::kMillisecond);

void BM_NormaliseFaxPage(benchmark::State& state) {
    TImageEnIO loaded;
    loaded.LoadFromFileTIFF(Fax().Path());
    for (auto _ : state) {
        state.PauseTiming();
        TImageEnIO io;
        io.IEBitmap() = loaded.IEBitmap();
        io.Params() = loaded.Params();
        TImageEnProc proc;
        state.ResumeTiming();
        NormalisePage(io, proc);
        benchmark::DoNotOptimize(io.IEBitmap().pixels.data());
    }
}
BENCHMARK(BM_NormaliseFaxPage)->Unit(benchmark::kMillisecond);

void BM_RenderFaxPagePdf(benchmark::State& state) {
    TImageEnIO io;
    TImageEnProc proc;
    io.LoadFromFileTIFF(Fax().Path());
    NormalisePage(io, proc);
    for (auto _ : state) {
        PageCanvas canvas(PageGeometry{});
        io.PrintImage(canvas);
        const std::string pdf = canvas.RenderPdf();
        benchmark::DoNotOptimize(pdf.data());
    }
}
BENCHMARK(BM_RenderFaxPagePdf)->Unit(benchmark::kMillisecond);

// libtiff's own converter on the same page, once: size and wall time.
void BM_Tiff2PdfReference(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Tiff2Pdf().bytes);
    const Tiff2PdfRun& reference = Tiff2Pdf();
    if (!reference.ok) {
        state.SkipWithError("tiff2pdf (libtiff-tools) did not run");
        return;
    }
    state.counters["tiff2pdf_bytes"] = reference.bytes;
    state.counters["tiff2pdf_ms"] = reference.milliseconds;
}
BENCHMARK(BM_Tiff2PdfReference)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
