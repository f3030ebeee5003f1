#pragma once

#include <QString>

// The program's two built-in settings. Each has a default and an environment
// variable that overrides it (for a station of one's own, or the demo).
namespace Settings {

// QUORVANE_CATALOGUE_HOST: "host" or "host:port". A value that is not a plain
// host (it holds a path, a user name, blanks, ...) is ignored, so the
// catalogue path can never be changed through it.
QString catalogueHost();

// The catalogue script's address: http://<host>/ferndrop/updata/tv/data.js
QString catalogueAddress();

// QUORVANE_SITE_URL: the maker's web site, opened from the about page. Only
// http and https addresses are taken.
QString makerSiteUrl();

inline constexpr const char* kDefaultCatalogueHost = "tv.quorvane.example";
inline constexpr const char* kDefaultSiteUrl = "https://www.quorvane.example/";
inline constexpr const char* kCataloguePath = "/ferndrop/updata/tv/data.js";

}  // namespace Settings
