// The two kinds of sample the camera delivers, and every name each goes by:
// on the command line, in a NumPy file, in a report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class SampleKind { temperature, filteredRaw };

struct SampleFormat {
  SampleKind kind;
  std::string_view word;         // on the command line: "temp", "fraw"
  std::string_view descr;        // the NumPy dtype: "<i4", "<u2"
  int bytes;                     // per sample, little-endian
  std::string_view name;         // in JSON: "temperature", "filtered raw"
  std::string_view description;  // in the text report: "temperature (signed 32-bit)"
};

const SampleFormat& formatOf(SampleKind kind);
std::optional<SampleKind> sampleKindOfWord(std::string_view word);
// Every kind's word, `between` each two: "temp|fraw", "temp or fraw".
std::string sampleKindWords(std::string_view between);
std::optional<SampleKind> sampleKindOfDescr(std::string_view descr);
