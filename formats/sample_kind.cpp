/*
 * Holds one table row per sample kind and answers every name lookup by scanning it, so a new kind
 * needs only a new row.
 */
#include "formats/sample_kind.h"

namespace {

constexpr SampleFormat kFormats[] = {
    {SampleKind::temperature, "temp", "<i4", 4, "temperature", "temperature (signed 32-bit)"},
    {SampleKind::filteredRaw, "fraw", "<u2", 2, "filtered raw", "filtered raw (unsigned 16-bit)"},
};

}  // namespace

const SampleFormat& formatOf(SampleKind kind) {
  // Index 0 is temperature and any other kind is row 1, so the table's order must stay as written.
  return kFormats[kind == SampleKind::temperature ? 0 : 1];
}

std::optional<SampleKind> sampleKindOfWord(std::string_view word) {
  for (const SampleFormat& f : kFormats) {
    if (f.word == word) return f.kind;
  }
  return std::nullopt;
}

std::string sampleKindWords(std::string_view between) {
  std::string words;
  for (const SampleFormat& f : kFormats) {
    // The separator goes only between words, in table order: "|" gives "temp|fraw".
    if (!words.empty()) words += between;
    words += f.word;
  }
  return words;
}

std::optional<SampleKind> sampleKindOfDescr(std::string_view descr) {
  for (const SampleFormat& f : kFormats) {
    if (f.descr == descr) return f.kind;
  }
  return std::nullopt;
}
