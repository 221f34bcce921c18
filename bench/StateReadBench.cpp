// Restoring plug-in states that a host hands over, among them hostile ones: one LastExport
// with 40,000 attributes, and 40,000 or 200,000 LastExport children (the last is over the
// size cap, so the reader also runs over its text alone). The host's thread waits for
// setStateInformation, so each must take well under 50 ms.
#include "engine/StateXml.h"
#include "plugin/LectomatProcessor.h"
#include "tests/plugin/HostileStates.h"

#include <benchmark/benchmark.h>

namespace
{
void restore (benchmark::State& state, const std::string& text)
{
    const auto data = HostileStates::binary (text);
    LectomatProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (data.getData(), (int) data.getSize());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) data.getSize());
    state.counters["KB"] = (double) data.getSize() / 1024.0;
}

void BM_RestoreStateWithManyAttributes (benchmark::State& state)
{
    restore (state, HostileStates::manyAttributesText ((int) state.range (0)));
}

void BM_RestoreStateWithManyChildren (benchmark::State& state)
{
    restore (state, HostileStates::manyChildrenText ((int) state.range (0)));
}

void BM_ReadStateTextWithManyChildren (benchmark::State& state)
{
    const auto text = HostileStates::manyChildrenText ((int) state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (Lectomat::StateXml::read (text.data(), text.size()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.size());
}
} // namespace

BENCHMARK (BM_RestoreStateWithManyAttributes)->Arg (40000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreStateWithManyChildren)->Arg (40000)->Arg (200000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadStateTextWithManyChildren)->Arg (200000)->Unit (benchmark::kMillisecond);
