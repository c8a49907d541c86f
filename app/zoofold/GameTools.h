#pragma once
// The designer's subcommands of the runner: list the catalogue, check that every pair of
// unlocked base animals has a recipe, regroup the display order, and exercise the stored values.
// Each prints to `out`, reports a catalogue that cannot be loaded to `err`, and returns the exit
// status: 0 success, 1 check-merges found pairs without a recipe, 2 the catalogue (or the asset
// file) could not be read or written.
#include <iosfwd>

#include "engine/core/Engine.h"

namespace zoofold {

// `zoofold catalogue`: "name<TAB>base|hybrid<TAB>parent A<TAB>parent B<TAB>true|false" per animal
// in catalogue order; the last column is UnlockedByDefault.
int PrintCatalogue(engine::Engine& engine);
int PrintCatalogue(engine::Engine& engine, std::ostream& out, std::ostream& err);

// `zoofold tools check-merges`: runs "Check All Merges" and prints each warning.
int CheckMerges(engine::Engine& engine);
int CheckMerges(engine::Engine& engine, std::ostream& out, std::ostream& err);

// `zoofold tools reorder-animals [--write]`: runs "Reorder Animal" and prints the new order, one
// name a line, then each record it drops ("New List Missing <name>"); with `write` the asset's
// display order is replaced by the new one (an empty new order is refused).
int ReorderAnimals(engine::Engine& engine, bool write);
int ReorderAnimals(engine::Engine& engine, bool write, std::ostream& out, std::ostream& err);

// `zoofold tools database-test`: runs the stored-values diagnostic and prints its lines.
int DatabaseTest(engine::Engine& engine);
int DatabaseTest(engine::Engine& engine, std::ostream& out, std::ostream& err);

}  // namespace zoofold
