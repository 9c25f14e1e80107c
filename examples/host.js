// A host in JavaScript: Node.js and the koffi package, installed by
// `npm ci` in this folder at the version package-lock.json pins.
//
// usage: node examples/host.js build/default/bin/libquillfen.so.1
'use strict';
const koffi = require('koffi');

// The library at path, with add and clear declared. __stdcall is the
// convention of the 32-bit Windows DLL, where koffi looks up the decorated
// names _add@20 and _clear@0 itself; on every other target it is ignored.
function load(path) {
    const lib = koffi.load(path);
    return {
        add: lib.func('void __stdcall add(double x, double y, _Out_ double *out)'),
        clear: lib.func('void __stdcall clear(void)'),
    };
}

if (require.main === module) {
    if (process.argv.length !== 3) {
        console.error('usage: node host.js LIBRARY');
        process.exit(2);
    }
    const quillfen = load(process.argv[2]);
    const out = [0];
    quillfen.clear();
    quillfen.add(0, 0.9, out);
    console.log(out[0]); // 7200
    quillfen.add(100, 0.8, out);
    console.log(out[0]); // 699.9999999999977
    quillfen.add(200, 0.7, null); // recorded; nothing is written
    quillfen.add(300, 0.6, out);
    console.log(out[0]); // 499.9999999999993
}

module.exports = { load };
