// The playground's folder served on 127.0.0.1 on a free port, for the tests
// that open the page in chromium.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Resolves to the listening server; its files are those in web, / being index.html.
export async function servePage(web) {
    const server = createServer((request, response) => {
        const name = new URL(request.url, 'http://localhost').pathname.replace(/^\/$/, '/index.html');
        const file = path.join(web, path.normalize(name));
        try {
            const body = readFileSync(file);
            response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return server;
}
