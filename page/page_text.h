// The pieces every page is made of, whatever it shows: its start with the
// shared style sheet, text made safe in HTML, and data made a script's
// literal. Inside page/ only.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

// The page up to its body: `head`'s lines (its title), then the style
// sheet every page shares and `style`, the page's own rules.
std::string pageStart(std::string_view head, std::string_view style = {});

// `text` as HTML text or an attribute's value: no tag, entity or quote in it.
std::string escapeHtml(const std::string& text);

// `data` as a script's literal, whatever its strings hold: nothing in it
// ends the script.
std::string scriptLiteral(const nlohmann::ordered_json& data);

// The script every page's own script comes after (shared.js): $, format,
// the SVG plots' pieces.
std::string_view sharedScript();
