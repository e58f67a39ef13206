// A session into a loaded library. Apart from session.cpp, so that the programs that drive the
// core linked in (the fuzzer, the tests) build sessions without the library loader.
#include "sim/host/plugin.h"
#include "sim/session/session.h"

namespace cabsim {

Session::Session(Plugin& plugin, const SessionPlan& plan)
    : ownTarget_(std::make_unique<TargetOf<Plugin>>(plugin)), plugin_(*ownTarget_), plan_(plan), seeded_(plan.seed),
      values_(&seeded_) {
    FillArrays();
}

}  // namespace cabsim
