#pragma once
// Adds the analytics module's services (Firebase analytics, crash reporting, Facebook) and the
// Android implementation of Firebase analytics (once per process; the privacy module first).
namespace tessary {
void RegisterAnalyticsModule();
}
