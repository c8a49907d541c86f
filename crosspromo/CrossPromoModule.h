#pragma once
// Adds the cross-promotion service to the registry's table (once per process; the asset
// service it requires and the privacy and metadata services it starts after come first).
namespace tessary {
void RegisterCrossPromoModule();
}
