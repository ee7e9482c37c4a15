// Dumps the library's reading of layered documents as JSON: {"files": [paths], "rawPixelsUpTo": n}.
// Prints {"files": [{path, doc} or {path, error}]}: per layer its name, kind, blend, opacity,
// hidden, bounds, mask, text, vector mask and fill, placed layer, effects, frames and timeline, and
// the RGBA pixels as hex when width × height is at most rawPixelsUpTo, else each channel's sum.
'use strict';
const fs = require('fs');
const { psd: agpsd, argument } = require('./common');

const { files = [], rawPixelsUpTo = 4096 } = argument();

function pixels(image) {
    if (!image) return undefined;
    const { width, height, data } = image;
    const out = { width, height };
    if (width * height <= rawPixelsUpTo) {
        out.hex = Buffer.from(data.buffer, data.byteOffset, data.byteLength).toString('hex');
    } else {
        const sums = [0, 0, 0, 0];
        for (let i = 0; i < data.length; i++) sums[i & 3] += data[i];
        out.sums = sums;
    }
    return out;
}

// A mask's grey values: its first channel of each pixel.
function maskPixels(image) {
    if (!image) return undefined;
    const grey = new Uint8Array(image.width * image.height);
    for (let i = 0; i < grey.length; i++) grey[i] = image.data[i * 4];
    return { width: image.width, height: image.height, hex: Buffer.from(grey).toString('hex') };
}

function kindOf(layer) {
    if (layer.children) return 'group';
    if (layer.text) return 'text';
    if (layer.placedLayer) return 'placed';
    if (layer.vectorMask && (layer.vectorFill || layer.vectorStroke)) return 'shape';
    return 'layer';
}

function layerDump(layer) {
    const out = {
        name: layer.name,
        kind: kindOf(layer),
        blendMode: layer.blendMode,
        opacity: layer.opacity,
        fillOpacity: layer.fillOpacity,
        hidden: !!layer.hidden,
        clipping: !!layer.clipping,
        top: layer.top, left: layer.left, bottom: layer.bottom, right: layer.right,
    };
    if (layer.children) {
        out.opened = !!layer.opened;
        out.children = layer.children.map(layerDump);
    } else {
        out.pixels = pixels(layer.imageData);
    }
    if (layer.mask) {
        const { top, left, bottom, right, defaultColor, disabled } = layer.mask;
        out.mask = { top, left, bottom, right, defaultColor, disabled: !!disabled, pixels: maskPixels(layer.mask.imageData) };
    }
    if (layer.text) {
        const style = layer.text.style || {};
        out.text = {
            text: layer.text.text,
            transform: layer.text.transform,
            font: style.font && style.font.name,
            fontSize: style.fontSize,
            fillColor: style.fillColor,
            justification: layer.text.paragraphStyle && layer.text.paragraphStyle.justification,
            styleRuns: (layer.text.styleRuns || []).length,
        };
    }
    if (layer.vectorMask) out.vectorMask = layer.vectorMask;
    if (layer.vectorFill) out.vectorFill = layer.vectorFill;
    if (layer.vectorStroke) {
        const { strokeEnabled, fillEnabled, lineWidth, lineCapType, lineJoinType, lineAlignment, content } = layer.vectorStroke;
        out.vectorStroke = { strokeEnabled, fillEnabled, lineWidth, lineCapType, lineJoinType, lineAlignment, content };
    }
    if (layer.placedLayer) {
        const { id, type, transform, width, height } = layer.placedLayer;
        out.placedLayer = { id, type, transform, width, height };
    }
    if (layer.effects) out.effects = layer.effects;
    if (layer.animationFrames) out.animationFrames = layer.animationFrames;
    if (layer.timeline) out.timeline = layer.timeline;
    return out;
}

function documentDump(doc) {
    const resources = doc.imageResources || {};
    const out = {
        width: doc.width,
        height: doc.height,
        channels: doc.channels,
        bitsPerChannel: doc.bitsPerChannel,
        colorMode: doc.colorMode,
        children: (doc.children || []).map(layerDump),
        composite: pixels(doc.imageData),
    };
    if (resources.animations) out.animations = resources.animations;
    if (resources.timelineInformation) out.timelineInformation = resources.timelineInformation;
    if (resources.onionSkins) out.onionSkins = resources.onionSkins;
    if (doc.linkedFiles) {
        out.linkedFiles = doc.linkedFiles.map(file => {
            const entry = { id: file.id, name: file.name, type: file.type, size: file.data ? file.data.length : 0 };
            if (file.data && Buffer.from(file.data.subarray(0, 4)).toString('latin1') === '8BPS')
                entry.document = readDocument(file.data);
            return entry;
        });
    }
    return out;
}

function readDocument(bytes) {
    return documentDump(agpsd.readPsd(bytes, { useImageData: true, skipThumbnail: true, throwForMissingFeatures: false }));
}

const results = files.map(path => {
    try {
        return { path, doc: readDocument(fs.readFileSync(path)) };
    } catch (error) {
        return { path, error: String(error && error.message || error) };
    }
});
process.stdout.write(JSON.stringify({ files: results }) + '\n');
