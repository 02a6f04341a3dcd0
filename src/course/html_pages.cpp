// The HTML pages' shared parts.
#include "course/html_pages.h"

#include <algorithm>

namespace labdesk::course {
namespace {

// Inlined into each page's head by pageHead, so a page needs no other file. The print rules hide
// the navigation and keep each section on one page where possible.
constexpr const char* kStyle = R"css(
body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; color: #111; }
h1, h2, h3 { font-weight: 600; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
td.mark { text-align: center; }
td.once { background: #dff0d8; }
td.more { background: #c5e1f5; }
td.missing { color: #a00; }
.text { white-space: pre-wrap; font-family: serif; border-left: 3px solid #ccc;
        padding-left: 0.6em; margin: 0.3em 0 1em 0; }
.when { color: #555; font-size: 90%; }
.question { white-space: pre-wrap; font-style: italic; }
.warn { color: #a00; font-size: 90%; }
nav { margin-bottom: 1em; }
svg text { font-family: sans-serif; font-size: 11px; }
@media print {
  nav { display: none; }
  a { color: inherit; text-decoration: none; }
  td.once, td.more { background: none; }
  section { break-inside: avoid-page; }
}
)css";

}  // namespace

// Copies each run without a special character whole and replaces each of & < > " ' with its
// entity, so `a<b & "c"` gives `a&lt;b &amp; &quot;c&quot;`.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Runs without a character to escape go over whole: answers are mostly such runs.
  constexpr std::string_view kSpecial = "&<>\"'";
  for (std::size_t at = 0; at < text.size();) {
    // find_first_of returns npos when nothing is left; min turns that into `text.size()`, so the
    // last run is appended and the loop stops.
    const std::size_t special = std::min(text.find_first_of(kSpecial, at), text.size());
    out.append(text.substr(at, special - at));
    if (special == text.size()) break;
    switch (text[special]) {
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
      // Only the apostrophe reaches this case.
      default:
        out += "&#39;";
    }
    at = special + 1;
  }
  return out;
}

// Every byte other than an ASCII letter or digit becomes one "_", so "Lab 1.txt" gives "Lab_1_txt"
// and a two-byte UTF-8 letter gives "__".
std::string fileSafe(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    out += plain ? c : '_';
  }
  return out;
}

std::string pageHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         escaped(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
}

// The title is escaped inside pageHead; `body` is inserted as given, so callers escape its text
// themselves.
std::string htmlPage(const std::string& title, const std::string& body) {
  return pageHead(title) + body + std::string(kPageTail);
}

}  // namespace labdesk::course
