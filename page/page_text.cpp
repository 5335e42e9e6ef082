#include "page/page_text.h"

#include <nlohmann/json.hpp>

#include "formats/file_kind.h"
#include "page.css.h"
#include "shared.js.h"

std::string pageStart(std::string_view head, std::string_view style) {
  return std::string(kPageStart) + std::string(head) + "<style>" + kPageStyle + std::string(style) +
         "</style>\n</head>\n<body>\n";
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string scriptLiteral(const nlohmann::ordered_json& data) {
  // '<' stands only inside strings in JSON: written as \u003c there, no user
  // text can open or close a tag or a comment in the script ("</script>",
  // "<!--"). Bytes that are not UTF-8 become U+FFFD.
  std::string text;
  for (const char c : data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) {
    if (c == '<') {
      text += "\\u003c";
    } else {
      text += c;
    }
  }
  return text;
}

std::string_view sharedScript() {
  return kSharedScript;
}
