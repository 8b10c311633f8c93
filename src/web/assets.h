// The page and its files, read once at start from the installation's share/catalogo/web (or
// the build tree's web/ when the program runs from there) and served from memory: only the
// files named here exist for the server, so no request can reach another path.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace catalogo::web {

struct Asset {
  std::string content_type;
  std::string body;
};

class Assets {
 public:
  // Reads every file of the page from `folder`. Throws ServeError (kNoAssets) naming the
  // folder when one is missing.
  explicit Assets(const std::filesystem::path& folder);
  // The file a request's target names ("/" is the page); nullptr for any other.
  const Asset* find(std::string_view target) const;

 private:
  std::map<std::string, Asset, std::less<>> files_;
};

// Where the page's files are for the executable in `executable_folder`: web/ beside it (the
// build tree) when that holds the page, else ../share/catalogo/web.
std::filesystem::path web_folder(const std::filesystem::path& executable_folder);

}  // namespace catalogo::web
