// The reading benchmark, from a host's point of view: only the exported
// functions of liblumcore, called the way a reader calls them, on a page of
// 1000x1400 pixels, with Russian and English hyphenation. For the shared
// Anna Karenina and for a book ten times its size (the same body repeated)
// it prints the engine's set-up, open to the first painted page, open to
// every page start known, the median and worst page turn, the page turn in
// the reader's own look and the peak memory, each the median of five fresh
// processes; then MuPDF's figures for the same book in the same run
// (`mutool draw -a -F txt`, without its saved layout: its first page, for
// which it lays out the whole book, and all pages) and the ratios. Without
// mutool its columns are left out.
//
// Then the same book in other formats, made from it at run time by pandoc
// (an EPUB, an HTML file and plain text, in a temporary folder): open to the
// first painted page and to every page start known beside the FB2's, and
// mutool's (the median of five runs). mutool reads no plain text; that row
// is set against the FB2's parse rate.
//
// Usage: bench_host [--engine-only | --formats-only] [BOOK]   (default: the
// shared Anna Karenina; --engine-only leaves mutool out, for quick
// comparisons; --formats-only runs the formats block alone)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "job_report.h"
#include "reader_engine.h"
#include "quiet_child.h"
#include "lumcore/lumcore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kWidth = 1000;
constexpr int32_t kHeight = 1400;
constexpr int kTurns = 100;
constexpr int kCopies = 10;
// Engine figures are the median of this many fresh processes: the machine
// may be shared.
constexpr int kRepeats = 5;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---------------------------------------------------------------- the host

using lmbench::expectJob;
using lmbench::waitForJob;
using lmbench::runQuietly;

LmEngine* newEngine(int32_t pageCountMode) {
  LmEngine* engine = lmbench::newReaderEngine(pageCountMode);
  if (!engine) return nullptr;
  LmProfile profile = lmbench::readerProfile(20.0f);
  tlm_setNewProfile(engine, &profile);
  tlm_setNewScreenSize(engine, kWidth, kHeight);
  return engine;
}

// What a reader does to show the current page: the window's size, the
// bitmap, and the page numbers of the status line.
bool showPage(LmEngine* engine) {
  if (tlm_setNewScreenSize(engine, kWidth, kHeight) != 0) return false;
  const LmPageBitmap* page = tlm_getPageBitmap(engine, 1, kWidth, kHeight);
  LmPageCount count{};
  tlm_getPageCount(engine, &count);
  return page && page->pixels;
}

bool open(LmEngine* engine, const std::u16string& path, LmOpenParams& request) {
  request = LmOpenParams{};
  request.requestedCodePage = -1;
  request.defaultCodePage = 1251;
  expectJob();
  if (tlm_openBook(engine, path.c_str(), &request) != 0) return false;
  return waitForJob(TLM_JOB_OPEN_BOOK) == TLM_RESULT_DONE;
}

struct EngineFigures {
  double setUp = -1;
  double openJob = -1;
  double firstPage = -1;
  double allPages = -1;
  int32_t pages = 0;
  bool estimated = false;
  double medianTurn = -1;
  double worstTurn = -1;
  bool ok = false;
  double medianBackTurn = -1;
  double worstBackTurn = -1;
};

// Backward turns from a fresh open in the middle of the book: no page
// before the middle is laid out yet, so each turn searches for its page.
void measureBackTurns(LmEngine* engine, int32_t middle, EngineFigures& f) {
  std::vector<double> turns;
  for (int i = 0; i < kTurns; ++i) {
    const auto start = Clock::now();
    if (tlm_gotoPosition(engine, 2, 0) != 0 || !showPage(engine)) break;
    turns.push_back(msSince(start));
  }
  tlm_gotoPosition(engine, 5, middle);
  showPage(engine);
  if (turns.empty()) return;
  std::sort(turns.begin(), turns.end());
  f.medianBackTurn = turns[turns.size() / 2];
  f.worstBackTurn = turns.back();
}

// The median and worst of kTurns forward turns.
void measureTurns(LmEngine* engine, double& median, double& worst) {
  std::vector<double> turns;
  for (int i = 0; i < kTurns; ++i) {
    const auto start = Clock::now();
    if (tlm_gotoPosition(engine, 1, 0) != 0 || !showPage(engine)) break;
    turns.push_back(msSince(start));
  }
  if (turns.empty()) return;
  std::sort(turns.begin(), turns.end());
  median = turns[turns.size() / 2];
  worst = turns.back();
}

// Shows the page at the book's middle; answers its position.
int32_t showMiddle(LmEngine* engine) {
  LmBookProperties* properties = tlm_getBookProperties(engine, false);
  const int32_t middle = properties ? properties->textLength / 2 : 0;
  tlm_gotoPosition(engine, 5, middle);
  showPage(engine);
  return middle;
}

// Set-up, open to the first painted page, then page turns from the middle.
void measureReading(LmEngine* engine, const std::u16string& path, EngineFigures& f) {
  LmOpenParams request{};
  auto start = Clock::now();
  if (!open(engine, path, request)) return;
  f.openJob = msSince(start);
  if (!showPage(engine)) return;
  f.firstPage = msSince(start);

  measureBackTurns(engine, showMiddle(engine), f);
  measureTurns(engine, f.medianTurn, f.worstTurn);
  f.ok = f.medianTurn >= 0;
}

// Forward turns from the middle in the reader's own look: two columns, with
// its edge shading stretched over the page's height at the sides and the
// gutter. In a process of its own, so that the other figures' peak memory
// is that of the plain look.
void measureReaderLook(LmEngine* engine, const std::u16string& path, EngineFigures& f) {
  const std::u16string picture = fs::path(LUMORA_READER_ASSETS "separator.png").u16string();
  LmPageBitmap* shading = tlm_loadImageFromFileSystem(0, picture.c_str(), false);
  if (!shading) return;
  tlm_setServiceBitmap(engine, nullptr, nullptr, nullptr, shading, nullptr, nullptr);
  LmProfile profile = lmbench::readerProfile(20.0f);
  profile.twoColumns = 1;
  tlm_setNewProfile(engine, &profile);
  LmOpenParams request{};
  if (open(engine, path, request) && showPage(engine)) {
    showMiddle(engine);
    measureTurns(engine, f.medianTurn, f.worstTurn);
    f.ok = f.medianTurn >= 0;
  }
  tlm_closeBook(engine);
  tlm_setServiceBitmap(engine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  tlm_freeImageFromFileSystem(&shading);
}

// Open to every page start known: page-count mode 2 counts the pages in
// the open job, so the count is exact when the job reports.
void measureCounting(LmEngine* engine, const std::u16string& path, EngineFigures& f) {
  LmOpenParams request{};
  const auto start = Clock::now();
  if (!open(engine, path, request)) return;
  LmPageCount count{};
  if (tlm_getPageCount(engine, &count) != 0) return;
  f.allPages = msSince(start);
  f.pages = count.pageCount;
  f.estimated = count.charsPerPage != -1;  // counting passed its time limit
  f.ok = true;
}

using Measure = void (*)(LmEngine*, const std::u16string&, EngineFigures&);

EngineFigures measureEngine(const std::string& book, Measure measure) {
  EngineFigures f;
  const auto start = Clock::now();
  LmEngine* engine = newEngine(measure == measureCounting ? 2 : 0);
  if (!engine) return f;
  f.setUp = msSince(start);
  measure(engine, fs::path(book).u16string(), f);
  tlm_freeLumcore(&engine);
  return f;
}

// ---------------------------------------------------------------- processes

struct Run {
  double ms = -1;
  double peakMb = -1;
  bool ok = false;
};

// Waits for a child; its time since `start` and its peak memory.
Run reap(pid_t child, Clock::time_point start) {
  Run run;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) return run;
  run.ms = msSince(start);
  run.peakMb = usage.ru_maxrss / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Engine figures, measured in a child of its own so that its peak memory is
// the engine's alone and every measure starts from a fresh process.
Run engineRun(const std::string& book, Measure measure, EngineFigures& figures) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const EngineFigures measured = measureEngine(book, measure);
    const bool written = write(channel[1], &measured, sizeof measured) == sizeof measured;
    _exit(written && measured.ok ? 0 : 1);
  }
  close(channel[1]);
  const bool received = child > 0 && read(channel[0], &figures, sizeof figures) == sizeof figures;
  close(channel[0]);
  Run run = reap(child, start);
  run.ok = run.ok && received && figures.ok;
  return run;
}

// The median of each figure over kRepeats runs.
Run engineMedian(const std::string& book, Measure measure, EngineFigures& figures) {
  std::vector<EngineFigures> all(kRepeats);
  std::vector<Run> runs(kRepeats);
  for (int i = 0; i < kRepeats; ++i) {
    runs[i] = engineRun(book, measure, all[i]);
    if (!runs[i].ok) return runs[i];
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  const auto of = [&](double EngineFigures::*figure) {
    std::vector<double> values;
    for (const EngineFigures& f : all) values.push_back(f.*figure);
    return median(values);
  };
  figures = all.front();
  for (double EngineFigures::*figure :
       {&EngineFigures::setUp, &EngineFigures::openJob, &EngineFigures::firstPage,
        &EngineFigures::allPages, &EngineFigures::medianTurn, &EngineFigures::worstTurn,
        &EngineFigures::medianBackTurn, &EngineFigures::worstBackTurn})
    figures.*figure = of(figure);
  Run run = runs.front();
  std::vector<double> peaks;
  for (const Run& r : runs) peaks.push_back(r.peakMb);
  run.peakMb = median(peaks);
  return run;
}

bool haveMutool() { return std::system("command -v mutool >/dev/null 2>&1") == 0; }

// `mutool draw -F txt` of the first page (pages "1") or of every page; -a
// leaves its accelerator file (the saved layout) unused, so that every run
// lays the book out afresh.
Run mutoolRun(const std::string& book, const char* pages) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    lmbench::discardInChild(false);
    const std::string width = std::to_string(kWidth);
    const std::string height = std::to_string(kHeight);
    execlp("mutool", "mutool", "draw", "-a", "-F", "txt", "-o", "/dev/null", "-W", width.c_str(),
           "-H", height.c_str(), book.c_str(), pages, static_cast<char*>(nullptr));
    _exit(127);
  }
  return reap(child, start);
}

// ---------------------------------------------------------------- books

std::string defaultBook() {
  // The shared books lie beside the repository (or beside the folder of
  // worktrees).
  for (const char* candidate : {LUMORA_SOURCE_DIR "/../shared/bench/anna-karenina.fb2",
                                LUMORA_SOURCE_DIR "/../../shared/bench/anna-karenina.fb2"})
    if (fs::exists(candidate)) return candidate;
  return {};
}

// The book with its first body's content repeated ten times; empty when the
// book has no body.
std::string makeTenfold(const std::string& book) {
  std::ifstream in(book, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t open = text.find("<body");
  const size_t first = open == std::string::npos ? open : text.find('>', open);
  const size_t last = first == std::string::npos ? first : text.find("</body>", first);
  if (last == std::string::npos) return {};
  const fs::path copy = fs::temp_directory_path() /
                        ("lumora-bench-tenfold-" + std::to_string(getpid()) + ".fb2");
  std::ofstream out(copy, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(first + 1));
  for (int i = 0; i < kCopies; ++i)
    out.write(text.data() + first + 1, static_cast<std::streamsize>(last - first - 1));
  out.write(text.data() + last, static_cast<std::streamsize>(text.size() - last));
  return out ? copy.string() : std::string();
}

// ---------------------------------------------------------------- report

struct BookFigures {
  std::string name;
  double megabytes = 0;
  EngineFigures reading;   // set-up, first page, page turns
  Run readingRun;
  EngineFigures counting;  // every page start known
  Run countingRun;
  EngineFigures look;      // page turns in the reader's look, alone
  Run lookRun;
  bool engineOk() const { return readingRun.ok && countingRun.ok; }
  double enginePeakMb() const { return std::max(readingRun.peakMb, countingRun.peakMb); }
  Run mutoolFirst;
  Run mutoolAll;
};

using MutoolMeasure = Run (*)(const std::string&, const char*);

BookFigures measureBook(const std::string& book, const std::string& name, bool mutool,
                        MutoolMeasure mutoolMeasure = mutoolRun, bool readerLook = false) {
  BookFigures b;
  b.name = name;
  b.megabytes = static_cast<double>(fs::file_size(book)) / 1e6;
  b.readingRun = engineMedian(book, measureReading, b.reading);
  b.countingRun = engineMedian(book, measureCounting, b.counting);
  if (readerLook) b.lookRun = engineMedian(book, measureReaderLook, b.look);
  if (mutool) {
    b.mutoolFirst = mutoolMeasure(book, "1");
    b.mutoolAll = mutoolMeasure(book, "1-N");
  }
  return b;
}

void printRatio(const char* what, double ours, double theirs, const char* goal) {
  if (ours > 0 && theirs > 0) std::printf("  %-34s %6.1f times  (goal %s)\n", what, theirs / ours, goal);
}

void printBook(const BookFigures& b) {
  const EngineFigures& e = b.reading;
  std::printf("%s (%.1f MB):\n", b.name.c_str(), b.megabytes);
  if (!b.engineOk()) {
    std::printf("  the engine failed on this book\n");
    return;
  }
  std::printf("  set-up                             %8.1f ms\n", e.setUp);
  std::printf("  open job                           %8.1f ms  (%.0f MB/s)\n", e.openJob,
              b.megabytes / (e.openJob / 1000));
  std::printf("  open to first painted page         %8.1f ms\n", e.firstPage);
  std::printf("  open to every page start known     %8.1f ms  (%d pages%s)\n", b.counting.allPages,
              b.counting.pages, b.counting.estimated ? ", estimated past the time limit" : "");
  std::printf("  page turn, median of %d           %8.2f ms\n", kTurns, e.medianTurn);
  std::printf("  page turn, worst                   %8.2f ms\n", e.worstTurn);
  std::printf("  back from a fresh open mid-book,\n");
  std::printf("    page turn, median                %8.2f ms\n", e.medianBackTurn);
  std::printf("    page turn, worst                 %8.2f ms\n", e.worstBackTurn);
  if (b.lookRun.ok) {
    std::printf("  in the reader's look (two columns, edge shading),\n");
    std::printf("    page turn, median                %8.2f ms\n", b.look.medianTurn);
    std::printf("    page turn, worst                 %8.2f ms\n", b.look.worstTurn);
  } else {
    std::printf("  in the reader's look: not measured (no separator picture)\n");
  }
  std::printf("  peak memory                        %8.1f MB\n", b.enginePeakMb());
  if (!b.mutoolFirst.ok || !b.mutoolAll.ok) return;
  std::printf("  mutool first page                  %8.1f ms, %.1f MB\n", b.mutoolFirst.ms,
              b.mutoolFirst.peakMb);
  std::printf("  mutool all pages                   %8.1f ms, %.1f MB\n", b.mutoolAll.ms,
              b.mutoolAll.peakMb);
  printRatio("first page sooner than mutool's", e.firstPage, b.mutoolFirst.ms, ">= 20, tenfold >= 10");
  printRatio("all pages sooner than mutool's", b.counting.allPages, b.mutoolAll.ms, ">= 5");
  std::printf("  %-34s %6.2f of mutool's  (goal <= 0.5)\n", "peak memory",
              b.enginePeakMb() / std::max(b.mutoolAll.peakMb, b.mutoolFirst.peakMb));
}

void printGrowth(const BookFigures& one, const BookFigures& ten) {
  if (!one.engineOk() || !ten.engineOk()) return;
  const auto line = [](const char* what, double a, double b) {
    if (a > 0 && b > 0) std::printf("  %-34s x%.1f\n", what, b / a);
  };
  std::printf("growth from the book to the tenfold book (size x%.1f):\n",
              ten.megabytes / one.megabytes);
  line("open job", one.reading.openJob, ten.reading.openJob);
  line("open to first painted page", one.reading.firstPage, ten.reading.firstPage);
  line("open to every page start known", one.counting.allPages, ten.counting.allPages);
  line("page turn, median", one.reading.medianTurn, ten.reading.medianTurn);
  line("page turn, worst", one.reading.worstTurn, ten.reading.worstTurn);
  line("peak memory", one.enginePeakMb(), ten.enginePeakMb());
  line("mutool first page", one.mutoolFirst.ms, ten.mutoolFirst.ms);
  line("mutool all pages", one.mutoolAll.ms, ten.mutoolAll.ms);
}


// ---------------------------------------------------------------- formats

struct FormatCopy {
  const char* name;
  std::string path;
};

// The book as EPUB (one part per chapter), HTML and plain text (a line per
// paragraph), written into folder by pandoc through Markdown (pandoc does
// not write an EPUB from every FB2 directly: a cover reference may fail).
// A copy pandoc cannot make is left out.
std::vector<FormatCopy> makeFormatCopies(const std::string& book, const std::string& folder) {
  std::vector<FormatCopy> copies;
  const std::string markdown = folder + "/book.md";
  if (!runQuietly({"pandoc", "--quiet", "-f", "fb2", "-t", "markdown", "-o", markdown, book}))
    return copies;
  const struct {
    const char* name;
    const char* file;
    std::vector<std::string> options;
  } formats[] = {
      {"HTML", "book.html", {"-t", "html", "--standalone", "--metadata=title:Book"}},
      {"EPUB", "book.epub", {"-t", "epub2", "--epub-chapter-level=2", "--metadata=title:Book"}},
      {"TXT", "book.txt", {"-t", "plain", "--wrap=none"}},
  };
  for (const auto& format : formats) {
    std::vector<std::string> command = {"pandoc", "--quiet", "-f", "markdown"};
    command.insert(command.end(), format.options.begin(), format.options.end());
    const std::string path = folder + "/" + format.file;
    command.insert(command.end(), {"-o", path, markdown});
    if (runQuietly(command)) copies.push_back({format.name, path});
  }
  return copies;
}

// The median of kRepeats mutool runs.
Run mutoolMedian(const std::string& book, const char* pages) {
  std::vector<Run> runs;
  for (int i = 0; i < kRepeats; ++i) {
    runs.push_back(mutoolRun(book, pages));
    if (!runs.back().ok) return runs.back();
  }
  std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
  return runs[runs.size() / 2];
}

void printFormatRow(const BookFigures& b, double fb2Rate) {
  if (!b.engineOk()) {
    std::printf("  %-5s the engine failed on this book\n", b.name.c_str());
    return;
  }
  const double rate = b.megabytes / (b.reading.openJob / 1000);
  std::printf("  %-5s %5.1f MB  open job %7.1f ms (%4.0f MB/s", b.name.c_str(), b.megabytes,
              b.reading.openJob, rate);
  if (fb2Rate > 0 && b.name != "FB2") std::printf(", x%.2f of FB2's", rate / fb2Rate);
  std::printf(")  first page %7.1f ms  every page start %7.1f ms (%d pages)\n",
              b.reading.firstPage, b.counting.allPages, b.counting.pages);
  if (!b.mutoolFirst.ok || !b.mutoolAll.ok) return;
  std::printf("        mutool first page %7.1f ms, all pages %7.1f ms: first page %.1f times "
              "sooner, every page start %.1f times sooner\n",
              b.mutoolFirst.ms, b.mutoolAll.ms, b.mutoolFirst.ms / b.reading.firstPage,
              b.mutoolAll.ms / b.counting.allPages);
}

// The book in its own format and in the formats made of it, side by side.
bool reportFormats(const std::string& book, bool mutool) {
  char folder[] = "/tmp/lumora-bench-formats-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::vector<FormatCopy> copies = makeFormatCopies(book, folder);
  std::printf("formats (medians of %d; goals: first page sooner than mutool's "
              "FB2 and HTML >= 40, EPUB >= 25; every page start EPUB >= 6; TXT parse rate >= "
              "FB2's):\n",
              kRepeats);
  if (copies.empty()) std::printf("  pandoc made no copies: only the FB2 is shown\n");
  bool ok = true;
  const BookFigures fb2 = measureBook(book, "FB2", mutool, mutoolMedian);
  const double fb2Rate = fb2.engineOk() ? fb2.megabytes / (fb2.reading.openJob / 1000) : 0;
  printFormatRow(fb2, 0);
  ok = ok && fb2.engineOk();
  for (const FormatCopy& copy : copies) {
    const bool mutoolReads = std::string(copy.name) != "TXT";
    const BookFigures figures =
        measureBook(copy.path, copy.name, mutool && mutoolReads, mutoolMedian);
    printFormatRow(figures, fb2Rate);
    ok = ok && figures.engineOk();
  }
  fs::remove_all(folder);
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool engineOnly = !args.empty() && args.front() == "--engine-only";
  const bool formatsOnly = !args.empty() && args.front() == "--formats-only";
  if (engineOnly || formatsOnly) args.erase(args.begin());
  const std::string book = !args.empty() ? args.front() : defaultBook();
  if (book.empty() || !fs::exists(book)) {
    std::fprintf(stderr, "no book: give its path\n");
    return 1;
  }
  const bool mutool = !engineOnly && haveMutool();
  std::printf("page %dx%d, DejaVu Serif 20 px, Russian-English hyphenation%s\n", kWidth, kHeight,
              mutool || engineOnly ? "" : "; mutool is not installed: its columns are left out");
  if (formatsOnly) return reportFormats(book, mutool) ? 0 : 1;
  const BookFigures one =
      measureBook(book, fs::path(book).filename().string(), mutool, mutoolRun, true);
  printBook(one);
  const std::string tenfold = makeTenfold(book);
  if (tenfold.empty()) return one.engineOk() ? 0 : 1;
  const BookFigures ten = measureBook(tenfold, "the same body ten times", mutool, mutoolRun, true);
  fs::remove(tenfold);
  printBook(ten);
  printGrowth(one, ten);
  const bool formatsOk = reportFormats(book, mutool);
  return one.engineOk() && ten.engineOk() && formatsOk ? 0 : 1;
}
