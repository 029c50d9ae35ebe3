#pragma once
// The page's own scheme, app://localhost/: every request answered from the embedded assets
// (page_server.h), the start page's first responses from those made ahead (prepared_pages.h).
// The scheme is secure and CORS-enabled for the web context.

#include <webkit2/webkit2.h>

#include <memory>

#include "config/asset_table.h"
#include "src/platform/endpoints.h"
#include "src/shell/prepared_pages.h"

namespace fenro {

struct PageSource {
  PageSource(const AssetTable& assets, const Endpoints& endpoints)
      : assets(assets), endpoints(endpoints), prepared(std::make_unique<PreparedPages>(assets, endpoints)) {}
  const AssetTable& assets;
  const Endpoints& endpoints;
  std::unique_ptr<PreparedPages> prepared;  // made at once: they are prepared while the web process starts
};

// Serves the scheme in `web_context` from `source`, which must outlive the context.
void register_page_scheme(WebKitWebContext* web_context, PageSource& source);

}  // namespace fenro
