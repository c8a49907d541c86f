#pragma once
// Adds the privacy module's services (advertising identifier, consent), consent views and
// storage back-ends to the registry's tables (once per process; the metadata module first).
namespace tessary {
void RegisterPrivacyModule();
}
