/*
 * Tells what a file holds from its bytes alone. fileKindOf checks what the path names, opens a
 * regular file, reads at most kStartBytes of its start and rewinds, then picks a branch by the
 * leading bytes: NumPy magic, zip signature, PNG signature, or else text. The NumPy and zip
 * branches try the full readers of npy.h, npz.h and correction_table.h on the open file, rewinding
 * between tries because each read moves the file position. The text branch tries fixed first
 * lines, the page start, a table of numbers, a JSON object and finally the raw-dump sizes.
 * describe turns the result into the phrase a message uses.
 */
#include "formats/file_kind.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "formats/correction_table.h"
#include "formats/npy.h"
#include "formats/npz.h"
#include "formats/raw_dump.h"
#include "formats/timing_table.h"
#include "platform/files.h"

namespace {

// Enough of a text file's start to see its first lines, the longest row of
// numbers included.
constexpr std::size_t kStartBytes = 64 * 1024;

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The first line, without its end (either platform's).
std::string_view firstLine(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  // Drops a CR so that a header saved with CRLF line ends still matches.
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// Rows of numbers between commas, as many in each row. When only the file's
// start was read (`cut`), its last row is whole up to where it was cut.
bool isPixelTable(std::string_view text, bool cut) {
  // A cut start ends in a partial row: everything after the last line end is dropped. With no line
  // end at all, only a trailing comma is trimmed, so "12,3" is still judged as one row.
  if (cut) {
    const std::size_t lastEnd = text.rfind('\n');
    if (lastEnd != std::string_view::npos) {
      text = text.substr(0, lastEnd + 1);
    } else if (text.ends_with(',')) {
      text.remove_suffix(1);
    }
  }
  std::size_t columns = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    if (row.ends_with('\r')) row.remove_suffix(1);
    std::size_t fields = 0;
    std::size_t at = 0;
    while (true) {
      // min turns npos into the row's end, so the field after the last comma is still taken.
      const std::size_t comma = std::min(row.find(',', at), row.size());
      const std::string_view field = row.substr(at, comma - at);
      // Only digits, signs, dots and exponent letters, with at least one digit: "1e5" and "-2.5"
      // pass, "e" and "-" do not.
      const bool numeric = !field.empty() &&
                           field.find_first_not_of("0123456789+-.eE") == std::string_view::npos &&
                           field.find_first_of("0123456789") != std::string_view::npos;
      if (!numeric) return false;
      ++fields;
      if (comma == row.size()) break;
      at = comma + 1;
    }
    if (end == std::string_view::npos) break;  // the row read of a longer one
    if (columns != 0 && fields != columns) return false;
    columns = fields;
    text.remove_prefix(end + 1);
  }
  // True once a row ended by a line end has been read, or when a single unended row remains. For
  // example, "1,2\n3,4\n" gives 2 columns.
  return columns != 0 || !text.empty();
}

// A JSON object: the report by its first key, limits by keys that are paths
// of figures ("noise.median").
FileKind jsonKind(std::string_view text) {
  const auto skip = [&] {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\r' ||
                             text.front() == '\t')) {
      text.remove_prefix(1);
    }
  };
  skip();
  // Only the first key is looked at, and only within the bytes read.
  if (!text.starts_with('{')) return FileKind::other;
  text.remove_prefix(1);
  skip();
  if (!text.starts_with('"')) return FileKind::other;
  const std::size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return FileKind::other;
  const std::string_view key = text.substr(1, close - 1);
  // {"file": ...} is a report; {"noise.median": ...} passes the character check below and is a
  // limits file.
  if (key == "file") return FileKind::jsonReport;
  const bool path = !key.empty() && key.find_first_not_of(
                                        "abcdefghijklmnopqrstuvwxyz"
                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789_.") == std::string_view::npos;
  return path ? FileKind::limits : FileKind::other;
}

FileKind numpyKind(std::FILE* in, long long size, const std::string& path) {
  if (const Result<NpyLayout> layout = readNpyHeader(in, size, path)) {
    // A header of rank 3 is a recording; rank 2 is a single frame.
    return layout->sequence ? FileKind::recording : FileKind::frame;
  }
  // The failed header read moved the position, and the table reader starts from byte 0.
  std::rewind(in);
  if (readCorrectionTable(in, size, path)) return FileKind::correctionTable;
  return FileKind::numpyFile;
}

FileKind zipKind(std::FILE* in, long long size, const std::string& path) {
  // Tried first because a correction table is itself an archive of .npy members and would
  // otherwise be taken for numpyArchive.
  if (readCorrectionTable(in, size, path)) return FileKind::correctionTable;
  std::rewind(in);
  const Result<std::vector<NpzEntry>> directory = readNpzDirectory(in, size, path);
  // An empty archive, or one with any member not named *.npy, stays a plain zip.
  if (directory && !directory->empty() &&
      std::all_of(directory->begin(), directory->end(),
                  [](const NpzEntry& e) { return e.name.ends_with(".npy"); })) {
    return FileKind::numpyArchive;
  }
  return FileKind::zipArchive;
}

FileKind textKind(std::string_view start, long long size) {
  // The file is longer than what was read, so the last row may be partial.
  const bool cut = size > static_cast<long long>(start.size());
  const std::string_view line = firstLine(start);
  if (line == firstLine(kTimingHeader)) return FileKind::timingTable;
  if (line == firstLine(kDefectTableHeader)) return FileKind::defectTable;
  if (line == firstLine(kHistoryTableHeader)) return FileKind::historyTable;
  // The page start must match exactly, and the title must fall within the first 1024 bytes.
  if (start.starts_with(kPageStart) &&
      start.substr(0, 1024).find(kPageTitleStart) != std::string_view::npos) {
    return FileKind::page;
  }
  if (isPixelTable(start, cut)) return FileKind::pixelTable;
  if (const FileKind json = jsonKind(start); json != FileKind::other) return json;
  // Last: any bytes make a dump of the right size.
  if (size == dumpBytes(SampleKind::temperature) || size == dumpBytes(SampleKind::filteredRaw)) {
    return FileKind::rawDump;
  }
  return FileKind::other;
}

}  // namespace

FileKindOf fileKindOf(const std::string& path) {
  FileKindOf of;
  // Anything other than a regular file is reported without being opened.
  switch (entryKind(path.c_str())) {
    case EntryKind::none:
      return of;
    case EntryKind::file:
      break;
    default:
      of.kind = FileKind::special;
      return of;
  }
  int error = 0;
  // The deleter closes the file on every return below.
  const File in(openRegularFile(path.c_str(), error), &std::fclose);
  if (in == nullptr) {
    // A link to nothing names no file yet; through one to a FIFO or a
    // device, an output is written into as today.
    of.kind = error == ENOENT   ? FileKind::none
              : error == EINVAL ? FileKind::special
                                : FileKind::unreadable;
    of.error = error;
    return of;
  }
  const long long size = regularFileSize(in.get());
  std::string start(kStartBytes, '\0');
  // Shrinks the buffer to the bytes actually read, which may be fewer than kStartBytes.
  start.resize(std::fread(start.data(), 1, start.size(), in.get()));
  // Each reader below starts from byte 0.
  std::rewind(in.get());
  // Checked before any signature test: a file with no bytes matches none of them.
  if (size == 0) {
    of.kind = FileKind::empty;
  } else if (looksLikeNpy(start)) {
    of.kind = numpyKind(in.get(), size, path);
  } else if (looksLikeZip(start)) {
    of.kind = zipKind(in.get(), size, path);
  } else if (start.starts_with(kPngSignature)) {
    of.kind = FileKind::png;
  } else {
    of.kind = textKind(start, size);
  }
  if (of.kind == FileKind::timingTable) {
    // Only a timing table looks for its recording, and a path is kept only if that file exists.
    const std::optional<std::string> recording = recordingPathOf(path);
    if (recording && fileIdentity(recording->c_str()).exists) of.recording = *recording;
  }
  return of;
}

std::string describe(const FileKindOf& of) {
  switch (of.kind) {
    case FileKind::none:
      return "not there";
    case FileKind::empty:
      return "empty";
    case FileKind::special:
      return "not a regular file";
    case FileKind::unreadable:
      return std::string("a file that can't be read (") + whyNotOpened(of.error) + ")";
    case FileKind::recording:
      return "a recording";
    case FileKind::frame:
      return "a frame saved as a NumPy file";
    case FileKind::correctionTable:
      return "a correction table";
    case FileKind::numpyFile:
      return "a NumPy file";
    case FileKind::numpyArchive:
      return "a NumPy archive";
    case FileKind::zipArchive:
      return "a zip archive";
    case FileKind::png:
      return "a PNG picture";
    case FileKind::page:
      return "a thermal-frame page";
    case FileKind::timingTable:
      // An empty recording means none was found, so the generic phrase is used.
      return of.recording.empty() ? "a recording's timing table"
                                  : "the timing table of " + of.recording;
    case FileKind::defectTable:
      return "a bad-pixel map";
    case FileKind::historyTable:
      return "a table of a history's figures";
    case FileKind::pixelTable:
      return "a table of pixel values";
    case FileKind::jsonReport:
      return "a JSON report";
    case FileKind::limits:
      return "a limits file";
    case FileKind::rawDump:
      return "a raw dump";
    case FileKind::other:
      break;
  }
  // FileKind::other reaches this line.
  return "a file of another kind";
}

std::string describe(FileKind kind) {
  // The recording is empty and the error is 0, so a timing table gets the generic phrase.
  return describe(FileKindOf{kind, {}, 0});
}
