/*
 * Passes the choice to ZoofoldManager, which AnimalModelViewerBasic asks for its first animal.
 */
#include "game/view/AnimalViewer.h"

#include "game/catalogue/ZoofoldManager.h"

namespace zoofold {

void AnimalViewer::UpdateInitialAnimal(const Animal* animal) {
    ZoofoldManager::SetInitialAnimal(animal);
}

}  // namespace zoofold
