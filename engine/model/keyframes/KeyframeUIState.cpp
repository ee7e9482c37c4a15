/*
 * Expands a timeline channel into its leaf channels, lists its direct children and picks the name
 * of its row. The full expansion recurses through the layer's getChannelsOrGroupsIn and appends to
 * one shared vector, so leaves keep the order in which the layer lists them. Scale is split before
 * the layer is asked, in the full and the one-level form alike; position is split only in the full
 * expansion, and on request.
 */
#include "engine/model/keyframes/KeyframeUIState.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/BaseLayer.hpp"

namespace pemlark {
namespace {

// Groups nest a few levels at most (a grid, its points, their axes); a layer that answers ever
// deeper groups is cut off here instead of recursing without end.
constexpr int MAX_CHANNEL_GROUP_DEPTH = 8;

bool isPlainChannelNamed(const KeyframeChannel& c, std::string_view name) {
    // The kind is compared as well, so a channel of another kind with the same name is not split.
    return c.kind == KeyframeChannel::Kind::channel && c.name == name;
}

void appendLeafChannels(const KeyframeChannel& channel, const BaseLayer& layer, bool splitPosition, int depth,
                        std::vector<KeyframeChannel>& out) {
    if (isPlainChannelNamed(channel, "s")) {
        out.push_back(KeyframeChannel::channel("sX"));
        out.push_back(KeyframeChannel::channel("sY"));
        return;
    }
    if (splitPosition && isPlainChannelNamed(channel, "pos")) {
        out.push_back(KeyframeChannel::channel("x"));
        out.push_back(KeyframeChannel::channel("y"));
        return;
    }
    std::vector<KeyframeChannel> members = layer.getChannelsOrGroupsIn(channel);
    // A layer marks a leaf by answering with the channel alone. An empty answer falls through to
    // the loop and adds nothing.
    if (members.size() == 1 && members.front() == channel) {
        out.push_back(channel);
        return;
    }
    // The leaf test comes first, so a leaf met at depth 8 is still added; a group met there is
    // dropped with its members.
    if (depth >= MAX_CHANNEL_GROUP_DEPTH) return;
    for (const KeyframeChannel& member : members) {
        // A group that lists itself among other members is added as a leaf, since descending into
        // it would ask the layer the same question again.
        if (member == channel) out.push_back(member);
        else appendLeafChannels(member, layer, splitPosition, depth + 1, out);
    }
}

}  // namespace

std::vector<KeyframeChannel> KeyframeUIState::nonGroupChannels(const KeyframeChannel& channel, const BaseLayer& layer,
                                                               bool splitPosition) {
    std::vector<KeyframeChannel> out;
    appendLeafChannels(channel, layer, splitPosition, 0, out);
    return out;
}

std::vector<KeyframeChannel> KeyframeUIState::channelsOrGroupsInGroup(const KeyframeChannel& channel,
                                                                      const BaseLayer& layer) {
    if (isPlainChannelNamed(channel, "s")) return {KeyframeChannel::channel("sX"), KeyframeChannel::channel("sY")};
    return layer.getChannelsOrGroupsIn(channel);
}

std::string KeyframeUIState::getNameOf(const KeyframeChannel& channel, const BaseLayer& layer) {
    if (auto name = layer.getChannelName(channel)) return *name;
    if (auto name = TransformChannels::getName(channel)) return *name;
    return localized(channel.stringValue());
}

}  // namespace pemlark
