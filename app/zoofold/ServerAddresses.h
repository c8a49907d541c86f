#pragma once
// Points the house ads at the servers of the sandbox: its "servers.crossPromo" becomes the
// "CrossPromo.Zelka" `serviceUrl`, and, while the shipped banner host page is configured, the
// local server's own page, as a patch over the loaded configuration. Without a sandbox address
// the configuration keeps the shipped ones. (The sandbox's CA bundle is the HTTP trust, set by
// the runner.)
#include <string>

namespace zoofold {

// Applies the patch to the running engine's configuration, before the framework starts; does
// nothing for an empty address. A shipped configuration that does not load is left for the
// framework's start-up to report.
void ApplyCrossPromoServer(const std::string& crossPromoUrl);

}  // namespace zoofold
