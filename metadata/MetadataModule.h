#pragma once
// Adds the metadata module's services to the registry's discovery table (once per process).
namespace tessary {
void RegisterMetadataModule();
}
