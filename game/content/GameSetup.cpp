/*
 * Connects the game's content to an engine: RegisterGame hands over the builder functions for the
 * particle object, the animal models, their icons and the two screens, and names the models'
 * render layer. LoadGameDataOrError is the separate data check and reports the first failure as
 * text.
 */
#include "game/content/GameSetup.h"

#include "engine/scene/Layers.h"
#include "game/catalogue/CatalogueAsset.h"
#include "game/catalogue/ZoofoldManager.h"
#include "game/content/AnimalIcons.h"
#include "game/content/AnimalModels.h"
#include "game/content/ContentKit.h"
#include "game/content/EffectTemplates.h"
#include "game/content/MainScreen.h"
#include "game/content/MergeScreen.h"
#include "game/content/SpriteArt.h"
#include "game/merge/ParticleManager.h"
#include "game/progress/ProgressLevel.h"
#include "game/view/AnimalModelFactory.h"

namespace zoofold {

void RegisterGame(engine::Engine& engine) {
    RegisterGameTemplates(engine);
    engine.GetResources().RegisterTemplate(ParticleManager::ResourcePath,
                                           &content::BuildParticleManager);
    AnimalModelFactory::SetProceduralBuilder(engine, &content::BuildAnimalModel);
    AnimalModelFactory::SetIconBuilder(engine, &content::BuildAnimalIconWhenShown);
    content::RegisterSpriteArt(engine);
    // The viewers pick their layer by this name, so the number and the name must be tied together
    // here.
    engine::Layers::Of(engine).Define(content::AnimalLayer, content::AnimalLayerName);
    engine.RegisterScreen(ZoofoldManager::MainScreen, &content::BuildMainScreen);
    engine.RegisterScreen(ZoofoldManager::MergeScreen, &content::BuildMergeScreen);
}

std::string LoadGameDataOrError(engine::Engine& engine) {
    // The ladder's entries name catalogue animals, so the catalogue loads first and its error ends
    // the check.
    if (std::string error = LoadCatalogueOrError(engine); !error.empty()) return error;
    return ProgressLadder::Load(engine.GetResources()).error;
}

}  // namespace zoofold
