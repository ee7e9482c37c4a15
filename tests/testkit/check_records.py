#!/usr/bin/env python3
"""Reads every record the model tests wrote with the json module and checks its outer shape.

Each line is "kind<TAB>json". keyframe-data: an array alternating channel strings and channel
records whose "f", "e" and "v" have one length and whose "t" is 0 to 6. fill, path and the
other kinds: a JSON object.
"""

import json
import sys


def check_keyframe_data(value):
    assert isinstance(value, list), "keyframe data is an array"
    assert len(value) % 2 == 0, "channels and records alternate"
    for channel, record in zip(value[0::2], value[1::2]):
        assert isinstance(channel, str) and channel, "a channel is a non-empty string"
        assert 1 <= len([p for p in channel.split(",") if p]) <= 3, channel
        assert isinstance(record, dict), "a channel record is an object"
        assert list(record.keys()) == ["f", "e", "t", "v"], record.keys()
        assert len(record["f"]) == len(record["e"]) == len(record["v"]), channel
        assert record["t"] in range(7), record["t"]
        assert all(isinstance(f, int) for f in record["f"]), record["f"]
        assert record["f"] == sorted(set(record["f"])), "frames ascend strictly"
        assert all(isinstance(e, dict) and e["tp"] in range(14) for e in record["e"])


def main(path):
    count = 0
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            kind, text = line.rstrip("\n").split("\t", 1)
            value = json.loads(text)
            if kind == "keyframe-data":
                check_keyframe_data(value)
            elif kind == "any-layer":
                assert list(value.keys()) == ["v", "t", "l"], value.keys()
                assert isinstance(value["l"], dict) and value["l"]["V"] == 3
            elif kind == "transform-hierarchy":
                assert list(value.keys()) == ["v", "r", "c"], value.keys()
                pairs = value["c"]
                assert len(pairs) % 2 == 0, "parents and child lists alternate"
                for parent, kids in zip(pairs[0::2], pairs[1::2]):
                    assert isinstance(parent, str) and isinstance(kids, list), parent
                    assert all(isinstance(k, str) for k in kids), kids
            elif kind == "layer":
                assert list(value.keys())[:2] == ["V", "Id"], value.keys()
                if "K" in value:
                    check_keyframe_data(value["K"])
            else:
                assert isinstance(value, dict), kind
            count += 1
    assert count > 0, "no records"
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
