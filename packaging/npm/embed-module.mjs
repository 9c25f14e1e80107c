// node embed-module.mjs TEMPLATE MODULE.wasm OUTPUT: writes TEMPLATE with
// the module, in base64, in place of its placeholder.
import { readFileSync, writeFileSync } from 'node:fs';

const [template, wasm, output] = process.argv.slice(2);
const placeholder = '@QUILLFEN_WASM_BASE64@';
const text = readFileSync(template, 'utf8');
if (text.split(placeholder).length !== 2) {
    process.stderr.write(`${template}: expected the placeholder ${placeholder} exactly once\n`);
    process.exit(1);
}
writeFileSync(output, text.replace(placeholder, readFileSync(wasm).toString('base64')));
