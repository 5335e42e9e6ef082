// What a file holds, told by its content and never by its name: an output
// replaces only a file of its own kind, and a file given in the wrong place
// is named for what it is.
#pragma once

#include <string>
#include <string_view>

// The first line of the bad-pixel map thermal-frame writes (--defects).
constexpr std::string_view kDefectTableHeader = "x,y,why\n";

// The first line of the table of a history's figures (--history --csv).
constexpr std::string_view kHistoryTableHeader = "camera,run,time,station,verdict,figure,value\n";

// How the pages begin (the live one as well), and the title of thermal-frame's
// page up to its file's name.
constexpr std::string_view kPageStart =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
constexpr std::string_view kPageTitleStart = "<title>thermal-frame: ";

enum class FileKind {
  none,             // no such file
  empty,            // no byte: nothing is lost by replacing it
  special,          // a directory, a FIFO, a device: not read to tell
  unreadable,       // a file that can't be opened to tell
  recording,        // a NumPy file of frames, (frames, height, width)
  frame,            // a NumPy file of one frame, (height, width)
  correctionTable,  // either format formats/correction_table.h reads
  numpyFile,        // any other NumPy file
  numpyArchive,     // any other archive of NumPy files
  zipArchive,       // any other zip
  png,
  page,          // thermal-frame's HTML page
  timingTable,   // a recording's frame,ms,announced
  defectTable,   // thermal-frame's bad-pixel map
  historyTable,  // thermal-frame's table of a history's figures
  pixelTable,    // lines of numbers between commas, as --csv writes them
  jsonReport,    // thermal-frame's --json report
  limits,        // a JSON object of figures' paths
  rawDump,       // thermal-capture's dump, told by its size alone
  other,
};

struct FileKindOf {
  FileKind kind = FileKind::none;
  std::string recording;  // a timing table's NAME.npy, when it is there
  int error = 0;          // why an unreadable file could not be opened
};

// Reads no more of `path` than its start (an archive's directory and a
// correction table whole, at most a few MB).
FileKindOf fileKindOf(const std::string& path);

// What the file is, as a message says it: "a PNG picture", "the timing table
// of room.npy".
std::string describe(const FileKindOf& kind);
// A kind alone, as an output names what it replaces: "a PNG picture".
std::string describe(FileKind kind);
