// Inflates a 50 MB ZIP member through the container layers and, in the same
// run, with zlib's own raw inflate from memory; prints MB/s for each and the
// layers' share of zlib's speed.
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "containers/LmFilesBypassNative.h"
#include "containers/LmFilesZIP.h"
#include "containers/LmZipDirectory.h"
#include "core/base/LmStrings.h"

namespace {

// 52,428,800 bytes: this fits the 32-bit sizes of the ZIP headers, zlib's uInt counters and the
// layers' int32_t positions.
constexpr size_t kMemberSize = 50u << 20;
// The fastest round of each measurement is kept, which drops rounds slowed by other work on the
// machine.
constexpr int kRounds = 5;

// Book-like text: words from a small vocabulary in lines, about 3:1 deflated.
std::string makeText(size_t size) {
  static const char* const kWords[] = {"the", "river", "lamp", "stone", "north", "quiet",
                                       "paper", "amber", "field", "glass", "winter", "a",
                                       "copper", "letter", "harbour", "window", "of", "thread"};
  // A fixed seed, so each run compresses and inflates the same text.
  std::mt19937 random(42);
  std::string text;
  // The last word and its ending can overshoot the size by a few bytes before the final resize;
  // the spare 64 keep that from reallocating 50 MB.
  text.reserve(size + 64);
  while (text.size() < size) {
    text += kWords[random() % std::size(kWords)];
    text += random() % 12 == 0 ? ".\n" : " ";
  }
  text.resize(size);
  return text;
}

std::string rawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, the form a
  // ZIP member of method 8 holds.
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // With a buffer of deflateBound's size, one deflate call with Z_FINISH can complete the stream,
  // so no loop is needed.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The buffer was sized for the worst case; only the bytes really produced go into the archive.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// ZIP numbers are little-endian, low byte first: 0x5021 is written as 21 50. put32 keeps that
// order by writing its low half first.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A one-member archive "book.txt" holding the deflated data.
std::string makeZip(const std::string& deflated, uint32_t crc, uint32_t size) {
  const std::string name = "book.txt";
  std::string zip;
  // The local header. CRC and both sizes are known beforehand, so they stand here and no data
  // descriptor follows the data.
  put32(zip, 0x04034b50);
  put16(zip, 20); put16(zip, 0); put16(zip, 8); put16(zip, 0); put16(zip, 0x5021);
  put32(zip, crc); put32(zip, static_cast<uint32_t>(deflated.size())); put32(zip, size);
  put16(zip, static_cast<uint32_t>(name.size())); put16(zip, 0);
  zip += name;
  zip += deflated;
  // The end record must point here. The local header takes 30 bytes and the name 8, so the
  // directory starts at 38 plus the deflated size.
  const uint32_t directory = static_cast<uint32_t>(zip.size());
  // The directory entry repeats the local header's values. Its last number, 0, is the offset of
  // the local header, as the only member starts the archive.
  put32(zip, 0x02014b50);
  put16(zip, 20); put16(zip, 20); put16(zip, 0); put16(zip, 8); put16(zip, 0); put16(zip, 0x5021);
  put32(zip, crc); put32(zip, static_cast<uint32_t>(deflated.size())); put32(zip, size);
  put16(zip, static_cast<uint32_t>(name.size())); put16(zip, 0); put16(zip, 0);
  put16(zip, 0); put16(zip, 0); put32(zip, 0); put32(zip, 0);
  zip += name;
  // Measured from what was written: 46 fixed bytes and the 8 of the name make 54.
  const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directory;
  // The end record closes the archive: one entry on this disk, one in total, then the directory's
  // size and offset, and no archive comment.
  put32(zip, 0x06054b50);
  put16(zip, 0); put16(zip, 0); put16(zip, 1); put16(zip, 1);
  put32(zip, directorySize); put32(zip, directory); put16(zip, 0);
  return zip;
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// zlib's raw inflate of the whole member in one call, into the given buffer.
double zlibSeconds(const std::string& deflated, uint8_t* out, size_t size) {
  // Setting up and ending the inflate state is timed too.
  auto start = std::chrono::steady_clock::now();
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(size);
  // One call is enough because the output buffer takes the whole member. A short or wrong result
  // shows up in main's comparison.
  inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return seconds(start);
}

// The same into a buffer allocated for it, as the whole copy is.
double zlibNewBufferSeconds(const std::string& deflated, std::vector<uint8_t>& check) {
  auto start = std::chrono::steady_clock::now();
  // The array is left uninitialised, so its memory is first touched by inflate itself and that
  // cost falls within the time, as for a fresh whole copy.
  std::unique_ptr<uint8_t[]> out(new uint8_t[kMemberSize]);
  zlibSeconds(deflated, out.get(), kMemberSize);
  // The time is taken before the copy to check, which serves only the comparison.
  double elapsed = seconds(start);
  std::memcpy(check.data(), out.get(), kMemberSize);
  return elapsed;
}

// Builds the chain the layer figures measure: the file at the bottom, its directory scanned into
// members, and the ZIP layer opened over both with that list.
std::unique_ptr<lm::LmFilesZIP> openMember(const std::string& path) {
  auto* bottom = new lm::LmFilesBypassNative;
  bottom->open(lm::fromUtf8(path), nullptr, nullptr);
  std::vector<lm::LmFileZipEntry> members;
  lm::scanZipDirectory(bottom, members, u".zip", 65001);
  auto zip = std::make_unique<lm::LmFilesZIP>();
  zip->open(u"", bottom, &members);
  return zip;
}

// Reads the member as a parser does without a whole copy: runs of 64 KB.
double layerReadSeconds(const std::string& path, std::vector<uint8_t>& out) {
  // Opening the file and scanning its directory are part of the time, here and in
  // layerWholeSeconds.
  auto start = std::chrono::steady_clock::now();
  auto zip = openMember(path);
  const int32_t size = zip->getSize();
  for (int32_t position = 0; position < size;) {
    // Moves on by what was really returned, so short reads are fine; 50 MB takes 800 full runs. A
    // read of nothing ends the loop, and the untouched rest of the buffer then fails the
    // comparison.
    int32_t got = zip->getBuffer(position, out.data() + position, std::min(65536, size - position));
    if (got <= 0) break;
    position += got;
  }
  return seconds(start);
}

// Loads the member whole, as a parser does when it opens a book.
double layerWholeSeconds(const std::string& path, std::vector<uint8_t>& check) {
  auto start = std::chrono::steady_clock::now();
  auto zip = openMember(path);
  zip->loadWhole();
  double elapsed = seconds(start);
  // Fetches the loaded bytes for the comparison after the clock has been read.
  zip->getBuffer(0, check.data(), zip->getSize());
  return elapsed;
}

}  // namespace

int main() {
  const std::string text = makeText(kMemberSize);
  const std::string deflated = rawDeflate(text);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  const std::string path = "/tmp/lm_bench_zip_" + std::to_string(getpid()) + ".zip";
  // The temporary stream is destroyed at the end of this statement, so the archive is closed and
  // complete before the layers open it.
  std::ofstream(path, std::ios::binary) << makeZip(deflated, crc, static_cast<uint32_t>(text.size()));

  std::vector<uint8_t> out(kMemberSize);
  // Starting values in seconds, far above a real round, so the first round replaces them.
  double zlibReused = 1e9, zlibNew = 1e9, runs = 1e9, whole = 1e9;
  bool same = true;
  // Run after each measurement. Clearing the buffer matters: otherwise a reader that wrote nothing
  // would pass on the bytes left by the one before. One mismatch keeps same false to the end.
  auto check = [&] {
    same = same && std::memcmp(out.data(), text.data(), kMemberSize) == 0;
    std::fill(out.begin(), out.end(), 0);
  };
  // The four measurements take turns within a round, so a slow spell of the machine does not fall
  // on just one of them.
  for (int round = 0; round < kRounds; ++round) {
    zlibReused = std::min(zlibReused, zlibSeconds(deflated, out.data(), kMemberSize));
    check();
    runs = std::min(runs, layerReadSeconds(path, out));
    check();
    zlibNew = std::min(zlibNew, zlibNewBufferSeconds(deflated, out));
    check();
    whole = std::min(whole, layerWholeSeconds(path, out));
    check();
  }
  std::remove(path.c_str());

  const double megabytes = static_cast<double>(kMemberSize) / (1 << 20);
  std::printf("zip member: %.0f MB, deflated to %.1f MB, best of %d rounds\n", megabytes,
              static_cast<double>(deflated.size()) / (1 << 20), kRounds);
  std::printf("zlib raw inflate into a new buffer: %.0f MB/s\n", megabytes / zlibNew);
  // The share is a ratio of times: 0.10 s for zlib against 0.125 s for the layer prints 0.80. Each
  // layer is set against the zlib figure with the same kind of buffer.
  std::printf("layer whole copy (loadWhole): %.0f MB/s (%.2f of zlib into a new buffer)\n",
              megabytes / whole, zlibNew / whole);
  std::printf("zlib raw inflate into a reused buffer: %.0f MB/s\n", megabytes / zlibReused);
  std::printf("layer 64 KB runs through the windows: %.0f MB/s (%.2f of zlib into a reused buffer)\n",
              megabytes / runs, zlibReused / runs);
  std::printf("bytes equal to the source: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
