/*
 * Loads a fixed table of page files into a map keyed by request target and answers lookups from
 * it, so the files are read only during construction.
 */
#include "web/assets.h"

#include <fstream>
#include <sstream>

#include "web/serve_error.h"

namespace catalogo::web {
namespace {

struct PageFile {
  const char* target;
  const char* file;
  const char* content_type;
};

constexpr PageFile kPage[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/catalogo.js", "catalogo.js", "text/javascript; charset=utf-8"},
    {"/catalogo.css", "catalogo.css", "text/css; charset=utf-8"},
    {"/xterm.js", "xterm.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "xterm.css", "text/css; charset=utf-8"},
    {"/addon-fit.js", "addon-fit.js", "text/javascript; charset=utf-8"},
    {"/DejaVuSansMono.ttf", "DejaVuSansMono.ttf", "font/ttf"},
};

}  // namespace

Assets::Assets(const std::filesystem::path& folder) {
  for (const PageFile& page : kPage) {
    std::ifstream in(folder / page.file, std::ios::binary);
    if (!in) throw ServeError(ServeError::Kind::kNoAssets, (folder / page.file).string());
    std::ostringstream body;
    // An empty file sets failbit on `body`, which does no harm: str() still gives an empty string.
    body << in.rdbuf();
    files_.emplace(page.target, Asset{page.content_type, body.str()});
  }
}

const Asset* Assets::find(std::string_view target) const {
  // The match is exact, so "/xterm.js?v=1" finds nothing. The pointer handed out lives as long as
  // this object.
  const auto found = files_.find(target);
  return found == files_.end() ? nullptr : &found->second;
}

std::filesystem::path web_folder(const std::filesystem::path& executable_folder) {
  std::error_code error;
  auto build_tree = executable_folder / "web";
  // With the error_code a missing folder counts as false instead of throwing.
  if (std::filesystem::is_regular_file(build_tree / "index.html", error)) return build_tree;
  return executable_folder / ".." / "share" / "catalogo" / "web";
}

}  // namespace catalogo::web
