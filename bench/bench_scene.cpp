// bench_scene.cpp - the reference host's scene as it grows: the cost per box
// of createBox for scenes of 1,000, 10,000 and 100,000 boxes, and of moveTo,
// position and deleteObject on the largest. Each box is made by executing the
// host command with a fresh argument list, as a call from a script does.
// Every iteration makes kBoxesPerIteration boxes, as 100 scenes of 1,000, 10
// of 10,000 or one of 100,000, so the times of two sizes compare per box: a
// cost that grows with the scene shows as a ratio above 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "host_commands.h"
#include "host_ids.h"
#include "host_scene.h"
#include "script_model.h"

namespace {

/// A model with korhost's commands, and the calls a script makes on it.
class Scene {
public:
    Scene() : model_(new HostScriptModel()), table_(new HostCommandTable(*model_)) {}
    ~Scene() {
        table_.reset();
        model_.reset();
    }

    /// Executes `command` with the positional string `name` and `numbers`.
    bool call(const char* command, const std::string& name, std::initializer_list<double> numbers) {
        KorKitScriptFactory& factory = model_->factory();
        IPtr<IScriptActualArgList> args(factory.createArgList(false));
        args->add(factory.createString(KorCString(KorCString::Borrow, name.c_str())));
        for (double number : numbers) args->add(factory.createDouble(number));
        IScriptCommand* found = model_->commands().findCommand(KorCString(KorCString::Borrow, command));
        IScriptValue* result = nullptr;
        const bool ok = found && found->execute(args.get(), &result);
        benchmark::DoNotOptimize(result);
        korDispose(result);
        return ok;
    }

private:
    std::unique_ptr<HostScriptModel> model_;
    std::unique_ptr<HostCommandTable> table_;
};

std::vector<std::string> boxNames(size_t count) {
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) names.push_back("box" + std::to_string(i));
    return names;
}

constexpr size_t kBoxesPerIteration = 100000;
// The scale of a million boxes: both sides of that comparison make this
// many per iteration.
constexpr size_t kMillionBoxes = 1000000;

void createBoxes(benchmark::State& state, size_t count, size_t perIteration = kBoxesPerIteration) {
    const std::vector<std::string> names = boxNames(count);
    for (auto _ : state) {
        for (size_t made = 0; made < perIteration; made += count) {
            state.PauseTiming();
            auto scene = std::make_unique<Scene>();
            state.ResumeTiming();
            for (const std::string& name : names)
                if (!scene->call("createBox", name, {1, 2, 3})) state.SkipWithError("createBox failed");
            state.PauseTiming();
            scene.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(perIteration));
}

// The scene alone: the same boxes added with their names, sizes and IDs,
// without a command, an argument list or a value.
void BM_SceneAdd1000(benchmark::State& state) {
    const std::vector<std::string> names = boxNames(1000);
    const double size[3] = {1, 2, 3};
    for (auto _ : state) {
        for (size_t made = 0; made < kBoxesPerIteration; made += names.size()) {
            state.PauseTiming();
            auto scene = std::make_unique<HostScene>();
            state.ResumeTiming();
            for (const std::string& name : names)
                if (!scene->add(name, size, hostNewID())) state.SkipWithError("add failed");
            state.PauseTiming();
            scene.reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBoxesPerIteration));
}

void BM_CreateBox1000(benchmark::State& state) { createBoxes(state, 1000); }
void BM_CreateBox1000InAMillion(benchmark::State& state) { createBoxes(state, 1000, kMillionBoxes); }
void BM_CreateBox1000000(benchmark::State& state) { createBoxes(state, kMillionBoxes, kMillionBoxes); }
void BM_CreateBox10000(benchmark::State& state) { createBoxes(state, 10000); }
void BM_CreateBox100000(benchmark::State& state) { createBoxes(state, 100000); }

constexpr size_t kLargeScene = 100000;

/// One command on boxes spread over a scene of kLargeScene boxes.
void onLargeScene(benchmark::State& state, const char* command, bool deletes) {
    const std::vector<std::string> names = boxNames(kLargeScene);
    Scene scene;
    for (const std::string& name : names) scene.call("createBox", name, {1, 1, 1});
    size_t next = 0;
    for (auto _ : state) {
        const std::string& name = names[next];
        next = (next + 7919) % kLargeScene;  // a prime stride visits every box
        if (deletes) {
            if (!scene.call("deleteObject", name, {})) state.SkipWithError("deleteObject failed");
            state.PauseTiming();
            scene.call("createBox", name, {1, 1, 1});  // the scene keeps its size
            state.ResumeTiming();
        } else if (std::string(command) == "moveTo") {
            if (!scene.call("moveTo", name, {1, 2, 3})) state.SkipWithError("moveTo failed");
        } else if (!scene.call(command, name, {})) {
            state.SkipWithError("the command failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MoveToIn100000(benchmark::State& state) { onLargeScene(state, "moveTo", false); }
void BM_PositionIn100000(benchmark::State& state) { onLargeScene(state, "position", false); }
void BM_DeleteObjectIn100000(benchmark::State& state) { onLargeScene(state, "deleteObject", true); }

BENCHMARK(BM_CreateBox1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBox10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBox100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneAdd1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBox1000InAMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateBox1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveToIn100000);
BENCHMARK(BM_PositionIn100000);
BENCHMARK(BM_DeleteObjectIn100000);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<KorComparison> comparisons = {
        {"P8 createBox per box vs the scene's add alone",
         KOR_SIDE(BM_CreateBox1000),
         KOR_SIDE(BM_SceneAdd1000),
         {},
         "<= 2500 instr",
         1,
         kBoxesPerIteration},
        {"P8 createBox per box, 1,000,000 vs 1,000 boxes",
         KOR_SIDE(BM_CreateBox1000000),
         KOR_SIDE(BM_CreateBox1000InAMillion),
         {},
         "<= 1.3",
         0,
         kMillionBoxes},
        {"createBox per box, 10,000 vs 1,000 boxes",
         KOR_SIDE(BM_CreateBox10000),
         KOR_SIDE(BM_CreateBox1000),
         {},
         "<= 1.5",
         1,
         kBoxesPerIteration},
        {"createBox per box, 100,000 vs 1,000 boxes",
         KOR_SIDE(BM_CreateBox100000),
         KOR_SIDE(BM_CreateBox1000),
         {},
         "<= 1.5",
         1,
         kBoxesPerIteration},
    };
    const std::vector<KorBenchSide> alone = {KOR_SIDE(BM_MoveToIn100000), KOR_SIDE(BM_PositionIn100000),
                                             KOR_SIDE(BM_DeleteObjectIn100000)};
    return korBenchMain(argc, argv, comparisons, alone, KorBenchClock::kCpu);
}
