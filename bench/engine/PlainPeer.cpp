/*
 * Hides the counting peer behind a factory, so callers hold only the base type and its virtual
 * update.
 */
#include "bench/engine/PlainPeer.h"

namespace bench {

namespace {
struct PlainCounter final : PlainBase {
    explicit PlainCounter(long& s) : sink(s) {}
    void Update() override { ++sink; }
    long& sink;
};
}  // namespace

std::unique_ptr<PlainBase> MakePlainCounter(long& sink) { return std::make_unique<PlainCounter>(sink); }

}  // namespace bench
