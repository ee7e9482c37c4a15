// Writes layered documents from a JSON spec: {"jobs": [{"out", "psb", "compress", "psd"}]}.
// "psd" is the library's document model, where any "pixels" object ({width, height, seed, alpha}
// or {width, height, fill: [r, g, b, a]}) becomes image data, layer right and bottom default to
// left and top plus the pixels' size, and a linked file's "data" is {png: pixels},
// {psd: {psd, psb}} or {file: path}. Prints {"written": [paths]}.
'use strict';
const fs = require('fs');
const zlib = require('zlib');
const { psd: agpsd, argument } = require('./common');

// A byte of noise from the seed, position and channel.
function noise(seed, x, y, c) {
    let h = (seed * 374761393 + x * 668265263 + y * 2246822519 + c * 3266489917) >>> 0;
    h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0;
    return (h ^ (h >>> 16)) & 255;
}

function imageData(spec) {
    const { width, height } = spec;
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++)
        for (let x = 0; x < width; x++)
            for (let c = 0; c < 4; c++) {
                let v;
                if (spec.fill) v = spec.fill[c];
                else if (c === 3) v = spec.alpha === 'noise' ? noise(spec.seed, x, y, c) : (spec.alpha ?? 255);
                else v = noise(spec.seed, x, y, c);
                data[(y * width + x) * 4 + c] = v;
            }
    return { width, height, data };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, crc]);
}
// An 8-bit RGBA PNG of the image data.
function png(image) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(image.width, 0);
    header.writeUInt32BE(image.height, 4);
    header.set([8, 6, 0, 0, 0], 8);
    const rows = Buffer.alloc((image.width * 4 + 1) * image.height);
    for (let y = 0; y < image.height; y++)
        Buffer.from(image.data.buffer, y * image.width * 4, image.width * 4).copy(rows, y * (image.width * 4 + 1) + 1);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', header),
        pngChunk('IDAT', zlib.deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
}

function prepareLayer(layer) {
    if (layer.pixels) {
        layer.imageData = imageData(layer.pixels);
        layer.left = layer.left || 0;
        layer.top = layer.top || 0;
        layer.right = layer.right ?? layer.left + layer.pixels.width;
        layer.bottom = layer.bottom ?? layer.top + layer.pixels.height;
        delete layer.pixels;
    }
    if (layer.mask && layer.mask.pixels) {
        layer.mask.imageData = imageData(layer.mask.pixels);
        layer.mask.right = layer.mask.right ?? layer.mask.left + layer.mask.pixels.width;
        layer.mask.bottom = layer.mask.bottom ?? layer.mask.top + layer.mask.pixels.height;
        delete layer.mask.pixels;
    }
    for (const child of layer.children || []) prepareLayer(child);
}

function documentBytes(doc, options) {
    if (doc.pixels) {
        doc.imageData = imageData(doc.pixels);
        delete doc.pixels;
    }
    for (const child of doc.children || []) prepareLayer(child);
    for (const file of doc.linkedFiles || []) {
        const data = file.data;
        if (!data || data instanceof Uint8Array) continue;
        if (data.png) file.data = png(imageData(data.png));
        else if (data.psd) file.data = documentBytes(data.psd.psd, { psb: !!data.psd.psb });
        else if (data.file) file.data = fs.readFileSync(data.file);
    }
    return agpsd.writePsdBuffer(doc, { generateThumbnail: false, ...options });
}

const written = [];
for (const job of argument().jobs || []) {
    fs.writeFileSync(job.out, documentBytes(job.psd, { psb: !!job.psb, compress: !!job.compress }));
    written.push(job.out);
}
process.stdout.write(JSON.stringify({ written }) + '\n');
