/*
 * Stores a copy of the settings, the add and clear callbacks and a reference to the sink in a
 * private Impl. The sink must therefore outlive the engine. feed ignores its text and returns
 * true, and finish returns 0.
 */
#include "replay_engine.h"

namespace quillfen {

class ReplayEngine::Impl {
  public:
    Impl(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear, ReplaySink& sink)
        : settings_(settings), add_(add), clear_(clear), sink_(sink) {}

    ReplaySettings settings_;
    quillfen_add_fn add_;
    quillfen_clear_fn clear_;
    ReplaySink& sink_;
};

ReplayEngine::ReplayEngine(const ReplaySettings& settings, quillfen_add_fn add, quillfen_clear_fn clear,
                           ReplaySink& sink)
    : impl_(std::make_unique<Impl>(settings, add, clear, sink)) {}

// Defaulted here, where Impl is complete, because unique_ptr cannot delete an incomplete type.
ReplayEngine::~ReplayEngine() = default;

bool ReplayEngine::feed(std::string_view) {
    return true;
}

int ReplayEngine::finish() {
    return 0;
}

void ReplayEngine::interrupt() {}

}  // namespace quillfen
