// Shared by write.js and read.js: the library with raw image data and no canvas package.
'use strict';
const psd = require('ag-psd');

psd.initializeCanvas(
    () => {
        throw new Error('a canvas was asked for; only raw image data is supported here');
    },
    (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }));

// The argument: JSON text, or "@path" of a file holding it.
function argument() {
    const text = process.argv[2] || '{}';
    return JSON.parse(text.startsWith('@') ? require('fs').readFileSync(text.slice(1), 'utf8') : text);
}

module.exports = { psd, argument };
