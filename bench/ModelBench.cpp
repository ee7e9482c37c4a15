// Keyframe lookup plus tween at frames spread over the channel, for 2, 100 and 10,000 keyframes;
// items_per_second is lookups per second. The baselines do the same binary search over the
// frames, then ease with GLM's curve and mix with glm::mix: the cost of a bare search and mix.
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "platform/json/Json.hpp"

#include <simdjson.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtx/easing.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace pemlark;

// Keyframes lie at 0, 10, 20 and so on, so the last of n is at (n - 1) * 10.
constexpr int64_t SPACING = 10;
constexpr int QUERIES = 256;

// The frames come out in strictly ascending order, which the binary search in the baselines
// depends on.
std::vector<int64_t> framesOf(int64_t n) {
    std::vector<int64_t> f(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) f[static_cast<size_t>(i)] = i * SPACING;
    return f;
}

// The seed is fixed, so a tween and its baseline look up the same frames for the same n. The range
// reaches one spacing past the last keyframe: with n = 2 it is 0 to 20 while the last keyframe is
// at 10, so about half the lookups land on or after it. With 10,000 keyframes hardly any do.
std::vector<int64_t> queryFrames(int64_t n) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> d(0, n * SPACING);
    std::vector<int64_t> q(QUERIES);
    for (auto& x : q) x = d(rng);
    return q;
}

EasingCurve quadInOut() { return EasingCurve::withIntensity(EasingCurve::Kind::quadratic, EasingMode::easeInOut, 1); }

// Builds a channel of n keyframes, with value i from make(i) and the same easing on each. Frames,
// curves and values must have equal lengths, as they are matched by index.
template <class T, class Make>
KeyframeChannelData channel(int64_t n, const EasingCurve& easing, Make make) {
    std::vector<T> values;
    for (int64_t i = 0; i < n; ++i) values.push_back(make(i));
    return {framesOf(n), std::vector<EasingCurve>(static_cast<size_t>(n), easing), KeyframeValues{std::move(values)}};
}

// Times 256 lookups per pass and counts each as an item. The query range comes from the
// benchmark's argument, so the channel passed in must have been built with that same count. The
// alongPath flag has an effect for PathControlPoint alone.
template <class T>
void runLookups(benchmark::State& state, const KeyframeChannelData& d, bool alongPath = false) {
    const auto queries = queryFrames(state.range(0));
    for (auto _ : state) {
        for (int64_t x : queries) {
            // The choice is made at compile time, so the call for positions along a path is not
            // compiled for floats, colours or fills.
            if constexpr (std::is_same_v<T, PathControlPoint>) {
                auto v = alongPath ? KeyframeData::getTweenedPositionKeyframe(d, x)
                                   : KeyframeData::getTweenedKeyframe<PathControlPoint>(d, x);
                benchmark::DoNotOptimize(v);
            } else {
                auto v = KeyframeData::getTweenedKeyframe<T>(d, x);
                benchmark::DoNotOptimize(v);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * QUERIES);
}

// Values run 0 to 6 and start again, so neighbouring keyframes differ and each tween between them
// has something to mix.
void tweenFloat(benchmark::State& state) {
    runLookups<float>(state, channel<float>(state.range(0), quadInOut(), [](int64_t i) { return float(i % 7); }));
}
BENCHMARK(tweenFloat)->Arg(2)->Arg(100)->Arg(10000);

// The values and frames are those of tweenFloat, so the difference between the two results is the
// cost of the custom curve.
void tweenFloatCustomEasing(benchmark::State& state) {
    runLookups<float>(state, channel<float>(state.range(0), EasingCurve::custom({0.42f, 0}, {0.58f, 1}),
                                            [](int64_t i) { return float(i % 7); }));
}
BENCHMARK(tweenFloatCustomEasing)->Arg(2)->Arg(100)->Arg(10000);

void tweenRGBA(benchmark::State& state) {
    runLookups<RGBAColor>(state, channel<RGBAColor>(state.range(0), quadInOut(), [](int64_t i) {
                              return RGBAColor{float(i % 3) / 2, float(i % 5) / 4, 0.5f, 1};
                          }));
}
BENCHMARK(tweenRGBA)->Arg(2)->Arg(100)->Arg(10000);

// Each keyframe holds a gradient of four colours at 0, 1/3, 2/3 and 1, so a lookup has to mix
// whole lists of stops and build a new fill. The red values shift with the keyframe, which makes
// neighbours differ.
void tweenGradientFill(benchmark::State& state) {
    runLookups<Fill>(state, channel<Fill>(state.range(0), quadInOut(), [](int64_t i) {
                         GradientFill g;
                         for (int s = 0; s < 4; ++s)
                             g.gradient.colors.push_back({RGBAColor{float((i + s) % 3) / 2, 0.25f, 0.5f, 1}, s / 3.0f});
                         g.end = {100, float(i)};
                         return Fill::gradient(g);
                     }));
}
BENCHMARK(tweenGradientFill)->Arg(2)->Arg(100)->Arg(10000);

void tweenMotionPath(benchmark::State& state) {
    runLookups<PathControlPoint>(state,
                                 channel<PathControlPoint>(state.range(0), quadInOut(),
                                                           [](int64_t i) {
                                                               // Points advance by 10 in x and switch between 0 and
                                                               // 50 in y, so the path zigzags.
                                                               return PathControlPoint{{float(i * 10), float(i % 2) * 50},
                                                                                       {-5, 20},
                                                                                       {5, 20}};
                                                           }),
                                 true);
}
BENCHMARK(tweenMotionPath)->Arg(2)->Arg(100)->Arg(10000);

// The baselines: binary search, GLM's easing, glm::mix.
template <class V, class Ease>
void glmLookups(benchmark::State& state, const std::vector<V>& values, Ease ease) {
    const auto frames = framesOf(state.range(0));
    const auto queries = queryFrames(state.range(0));
    for (auto _ : state) {
        for (int64_t x : queries) {
            // This finds the first keyframe after x, so the one before it is the last at or before
            // x. A query exactly on a keyframe starts the segment to its right.
            auto it = std::upper_bound(frames.begin(), frames.end(), x);
            V v;
            if (it == frames.begin()) v = values.front();
            else if (it == frames.end()) v = values.back();
            else {
                const size_t i = static_cast<size_t>(it - frames.begin()) - 1;
                // With x = 25 the search stops at frame 30, i is 2 and t is (25 - 20) / (30 - 20)
                // = 0.5. The spacing is not zero, so the division is defined.
                const float t = float(x - frames[i]) / float(frames[i + 1] - frames[i]);
                v = glm::mix(values[i], values[i + 1], ease(t));
            }
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * QUERIES);
}

// Uses the same values, frames and queries as tweenFloat, so the two rates can be compared
// directly.
void glmFloat(benchmark::State& state) {
    std::vector<float> v;
    for (int64_t i = 0; i < state.range(0); ++i) v.push_back(float(i % 7));
    glmLookups(state, v, [](float t) { return glm::quadraticEaseInOut(t); });
}
BENCHMARK(glmFloat)->Arg(2)->Arg(100)->Arg(10000);

// The four components match the colours of tweenRGBA.
void glmVec4(benchmark::State& state) {
    std::vector<glm::vec4> v;
    for (int64_t i = 0; i < state.range(0); ++i) v.push_back({float(i % 3) / 2, float(i % 5) / 4, 0.5f, 1});
    glmLookups(state, v, [](float t) { return glm::quadraticEaseInOut(t); });
}
BENCHMARK(glmVec4)->Arg(2)->Arg(100)->Arg(10000);

// The transforms of 200 layers, each with six transform channels of 24 keyframes; items are
// layers evaluated.
void transformGetTweened(benchmark::State& state) {
    constexpr int LAYERS = 200;
    std::vector<std::optional<KeyframeData>> layers;
    for (int l = 0; l < LAYERS; ++l) {
        KeyframeData k;
        const EasingCurve easing = quadInOut();
        // The layer number is mixed into the values, so the layers do not all hold the same
        // channels.
        k.set(KeyframeChannel::channel("pos"), channel<PathControlPoint>(24, easing, [l](int64_t i) {
                  return PathControlPoint{{float(i * 10 + l), float(i % 3) * 20}, {-3, 4}, {3, 4}};
              }));
        for (const char* name : {"x", "y", "rot", "sX", "sY"})
            k.set(KeyframeChannel::channel(name), channel<float>(24, easing, [l](int64_t i) { return float((i + l) % 5); }));
        layers.push_back(std::move(k));
    }
    const Transform rest;
    int64_t frame = 0;
    for (auto _ : state) {
        for (const auto& k : layers) {
            Transform t = getTweened(rest, k, frame);
            benchmark::DoNotOptimize(t);
        }
        // Steps of 7 share no factor with 240, so all 240 frames are visited before the series
        // repeats. Keyframes end at 230, so frames 231 to 239 test the stretch after the last one.
        frame = (frame + 7) % 240;
    }
    state.SetItemsProcessed(state.iterations() * LAYERS);
}
BENCHMARK(transformGetTweened);

// 10,000 layer records of the kinds made by id, each with a few keyframe channels, as one JSON array.
std::vector<std::shared_ptr<BaseLayer>> sampleLayers() {
    // The fixed seed makes the series of layer kinds the same on each call, so the encoding and
    // parsing benchmarks work on the same mix of records.
    std::mt19937 rng(5);
    // Symbols and videos are made with the clip they show: every other kind.
    std::vector<LayerType> types;
    for (LayerType t : allLayerTypes())
        if (t != LayerType::symbol && t != LayerType::video) types.push_back(t);
    std::vector<std::shared_ptr<BaseLayer>> layers;
    for (int i = 0; i < 10000; ++i) {
        const LayerType t = types[rng() % types.size()];
        auto layer = getLayerClass(t).create(GUID());
        layer->name = "Layer " + std::to_string(i);
        layer->lastModifiedDate = Date{1.7e9 + i};
        // Effects are left without a parent group; the other kinds get one, which adds a field to
        // encode.
        if (!isEffect(t)) layer->parentGroupId = GUID();
        // Each layer gets four opacity-like steps of 0, 0.25, 0.5 and 0.75 with eased curves and
        // three points with linear ones, so both value types and both curve kinds pass through the
        // JSON.
        KeyframeData k;
        k.set(KeyframeChannel::channel("op"), channel<float>(4, quadInOut(), [](int64_t j) { return float(j) / 4; }));
        k.set(KeyframeChannel::channel("pos"), channel<PathControlPoint>(3, EasingCurve::linear(), [](int64_t j) {
                  return PathControlPoint{{float(j * 10), 5}, {1, 0}, {0, 0}};
              }));
        layer->keyframes = std::move(k);
        layers.push_back(std::move(layer));
    }
    return layers;
}

// Builds the whole JSON tree and then writes it as text, so the encoding benchmark times both
// steps. The parsing benchmarks take their input from here too.
std::string recordsText(const std::vector<std::shared_ptr<BaseLayer>>& layers) {
    json::Array records;
    for (const auto& l : layers) records.push_back(AnyLayer(l).toJson());
    return json::Value(std::move(records)).dump();
}

// Bytes are those of the JSON text; items are layers.
void encodeLayerRecords(benchmark::State& state) {
    const auto layers = sampleLayers();
    // The text is encoded once before timing to learn its length, which then stands for the output
    // of each pass.
    const size_t bytes = recordsText(layers).size();
    for (auto _ : state) {
        std::string text = recordsText(layers);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(layers.size()));
}
BENCHMARK(encodeLayerRecords)->Unit(benchmark::kMillisecond);

void decodeLayerRecords(benchmark::State& state) {
    const std::string text = recordsText(sampleLayers());
    for (auto _ : state) {
        // Parsing is inside the loop, so the time covers both reading the text and building the
        // layers. The result is used without a check, which relies on the text having come from
        // recordsText.
        auto v = json::parse(text);
        size_t n = 0;
        for (const auto& e : v->elements()) n += AnyLayer::fromJson(e).ok();
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // This count must stay equal to the number of layers made in sampleLayers, as must the one in
    // the simdjson baseline.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(decodeLayerRecords)->Unit(benchmark::kMillisecond);

// The baseline: simdjson's parse of the same text into its own document, touching nothing.
void simdjsonBareParse(benchmark::State& state) {
    const std::string text = recordsText(sampleLayers());
    // The parser is kept across passes, so its buffers are reused once the first parse has sized
    // them.
    simdjson::dom::parser parser;
    // simdjson may read a little past the end of its input, so it needs a padded copy. Making it
    // here keeps the copying out of the timing.
    const simdjson::padded_string padded(text);
    for (auto _ : state) {
        auto doc = parser.parse(padded);
        benchmark::DoNotOptimize(doc.error());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(simdjsonBareParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
