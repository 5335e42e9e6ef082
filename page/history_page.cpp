#include "page/history_page.h"

#include <nlohmann/json.hpp>

#include "cli/text.h"
#include "formats/file_kind.h"
#include "history.css.h"
#include "history.js.h"
#include "page/page_text.h"

namespace {

// What the script fills: the cameras' table and its filters, the rejudged
// verdicts, a camera's runs, the figures. The title is the one place the
// page states its database before the script runs.
std::string body(const std::string& database) {
  return "<main id=\"history\">\n<header><h1 id=\"title\">History of " + escapeHtml(database) +
         "</h1><p id=\"summary\" class=\"note\"></p></header>\n"
         "<section id=\"cameras-pane\">\n<h2>Cameras</h2>\n"
         "<div class=\"controls\"><label>Verdict <select id=\"verdict-filter\">"
         "<option value=\"\">all</option><option value=\"PASS\">PASS</option>"
         "<option value=\"FAIL\">FAIL</option><option value=\"none\">none</option></select>"
         "</label>\n<label>Serial <input id=\"serial-filter\" type=\"search\"></label>\n"
         "<span id=\"camera-count\"></span></div>\n"
         "<div id=\"cameras-box\"><table id=\"cameras\"><thead><tr></tr></thead><tbody></tbody>"
         "</table></div>\n"
         "<p class=\"note\">Click a heading to sort by it, again to reverse; click a camera for "
         "its runs. Point at a trend's runs to read them; click one for its camera's runs.</p>\n"
         "<div id=\"rejudged\" hidden></div>\n"
         "<div id=\"camera-runs\" hidden><h2 id=\"camera-runs-title\"></h2>\n"
         "<table id=\"runs\"><thead><tr><th>Run</th><th>Time</th><th>Station</th>"
         "<th>Verdict</th><th>Failed</th></tr></thead><tbody></tbody></table></div>\n"
         "</section>\n"
         "<section id=\"figures-pane\">\n<h2>Figures</h2>\n"
         "<div class=\"controls\"><label>Figure <input id=\"figure-filter\" type=\"search\">"
         "</label></div>\n<div id=\"figures\"></div>\n</section>\n</main>\n";
}

}  // namespace

std::string historyPage(const nlohmann::ordered_json& data) {
  const auto name = data.is_object() ? data.find("database") : data.end();
  const std::string database =
      name != data.end() && name->is_string() ? printable(name->get<std::string>()) : "";
  // Titled as thermal-frame's pages are, so that --html replaces a page of
  // its own, and nothing else.
  std::string page =
      pageStart(std::string(kPageTitleStart) + "history of " + escapeHtml(database) + "</title>\n",
                kHistoryStyle);
  page += body(database);
  // Strict mode holds only when it opens the script.
  page += "<script>\n'use strict';\nconst DATA = " + scriptLiteral(data) + ";\n" +
          std::string(sharedScript()) + kHistoryScript + "</script>\n";
  return page + "</body>\n</html>\n";
}
