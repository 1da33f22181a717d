// Opens a 10 MB FictionBook 2 book with the FB2 parser as the engine does
// (disk layer, whole stream loaded, code page detected) and prints the parse
// speed and the process's peak memory; then times books of unclosed
// elements of growing size, whose times should grow in proportion.
//
// The book is made from the sample given as the first argument (its first
// body repeated up to 10 MB), by default the shared benchmark book when it
// is there, otherwise from generated text.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "containers/LmFilesBypassNative.h"
#include "core/base/LmStrings.h"
#include "formats/LmFormatFB2.h"
#include "formats/LmFormatHTML.h"

namespace {

constexpr size_t kBookSize = 10u << 20;
constexpr const char* kSharedSample = "/work/shared/bench/anna-karenina.fb2";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string generatedBody() {
  std::string body = "<body><title><p>Generated</p></title>";
  for (int s = 0; s < 40; ++s) {
    body += "<section><title><p>Chapter " + std::to_string(s + 1) + "</p></title>";
    for (int p = 0; p < 60; ++p)
      body += "<p>Happy families are all alike; <emphasis>every unhappy family</emphasis> is "
              "unhappy in its own way. Everything was in confusion in the Oblonskys&apos; "
              "house.</p>";
    body += "</section>";
  }
  return body + "</body>";
}

// A book of about kBookSize bytes: the sample's head, its first body
// repeated, and its tail (notes and binaries).
std::string makeBook(const std::string& sample) {
  std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook><description>"
                     "<title-info><book-title>Bench</book-title></title-info></description>";
  std::string body = generatedBody(), tail = "</FictionBook>";
  const size_t start = sample.find("<body"), end = sample.find("</body>");
  if (start != std::string::npos && end != std::string::npos && end > start) {
    head = sample.substr(0, start);
    body = sample.substr(start, end + 7 - start);
    tail = sample.substr(end + 7);
  }
  std::string book = head;
  while (book.size() + tail.size() < kBookSize) book += body;
  return book + tail;
}

std::filesystem::path writeTemp(const std::string& name, const std::string& bytes) {
  auto path = std::filesystem::temp_directory_path() /
              ("lumora-bench-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Seconds for one open and finish of the book with the parser.
template <typename Parser>
double openOnce(const std::filesystem::path& path, int32_t* paragraphs = nullptr) {
  lm::LmFilesBypassNative files;
  if (files.open(lm::fromUtf8(path.string()), nullptr, nullptr) != 0) return -1;
  lm::LmStyleSettings settings;
  LmOpenParams params{};
  params.requestedCodePage = -1;
  params.defaultCodePage = 1251;
  params.flags = 0x80000000u;
  const auto start = std::chrono::steady_clock::now();
  auto parser = std::make_unique<Parser>();
  parser->openFormat(&params, &files, &settings);
  parser->finishParse();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (paragraphs) *paragraphs = parser->getParagraphCount();
  return seconds;
}

template <typename Parser>
double bestOf(int runs, const std::filesystem::path& path, int32_t* paragraphs = nullptr) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, openOnce<Parser>(path, paragraphs));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::string samplePath = argc > 1 ? argv[1] : kSharedSample;
  const std::string sample = std::filesystem::exists(samplePath) ? readFile(samplePath) : "";
  if (sample.empty()) samplePath = "generated text";

  const std::string book = makeBook(sample);
  const auto path = writeTemp("book.fb2", book);
  int32_t paragraphs = 0;
  const double seconds = bestOf<lm::LmFormatFB2>(3, path, &paragraphs);
  const double megabytes = static_cast<double>(book.size()) / (1 << 20);
  std::printf("fb2 book from %s: %.1f MB, %d paragraphs\n", samplePath.c_str(), megabytes,
              paragraphs);
  std::printf("fb2 parse: %.1f ms, %.1f MB/s\n", seconds * 1000, megabytes / seconds);
  std::filesystem::remove(path);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);

  // Unclosed elements: each opens a style level that never closes.
  for (int count : {25000, 50000, 100000}) {
    std::string html = "<html><body>";
    for (int i = 0; i < count; ++i) html += (i % 2) ? "<div>x" : "<span>y";
    const auto htmlPath = writeTemp("nest.html", html);
    std::printf("html with %d unclosed elements: %.1f ms\n", count,
                bestOf<lm::LmFormatHTML>(1, htmlPath) * 1000);
    std::filesystem::remove(htmlPath);

    std::string fb2 = "<?xml version=\"1.0\"?><FictionBook><body>";
    for (int i = 0; i < count; ++i) fb2 += "<section><title><p>t</p></title><p>x";
    const auto fb2Path = writeTemp("nest.fb2", fb2);
    std::printf("fb2 with %d unclosed sections: %.1f ms\n", count,
                bestOf<lm::LmFormatFB2>(1, fb2Path) * 1000);
    std::filesystem::remove(fb2Path);
  }
  return 0;
}
