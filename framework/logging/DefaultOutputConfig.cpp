/*
 * Makes the engine log output the provider until a caller sets another.
 */
#include "framework/logging/DefaultOutputConfig.h"

#include "framework/logging/EngineLogOutput.h"

namespace tessary {

DefaultOutputConfig::DefaultOutputConfig() : outputProviderType_(EngineLogOutput::FullName) {}

}  // namespace tessary
