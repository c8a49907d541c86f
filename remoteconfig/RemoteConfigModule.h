#pragma once
// Adds the remote-configuration service, its Android implementation and the framework's
// remote-configuration handler (once per process; the analytics module first).
namespace tessary {
void RegisterRemoteConfigModule();
}
